// Writes the archive format of archive_format.h into bytes in memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class ArchiveWriter {
 public:
  void PutU8(uint8_t value);
  void PutU16(uint16_t value);
  void PutU32(uint32_t value);
  void PutI32(int32_t value);
  void PutBytes(std::string_view bytes);
  void PutText(std::string_view text);
  void PutCount(uint64_t count);
  // The tag of a new object of the class (the class record the first time the
  // class appears); returns the object's index.
  uint32_t PutObjectTag(std::string_view className, uint16_t schema);

  // False once a text, count or index did not fit the format; the bytes are
  // then not to be used.
  bool ok() const { return ok_; }
  const std::string& Bytes() const { return out_; }

 private:
  uint32_t TakeIndex();

  std::string out_;
  std::map<std::string, uint32_t, std::less<>> classIndex_;
  uint32_t nextIndex_ = 1;
  bool ok_ = true;
};

}  // namespace platform
