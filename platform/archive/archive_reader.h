// Reads the archive format of archive_format.h from bytes in memory. Every
// read is checked against what remains: a damaged or short input is a clean
// failure, never an over-read. The first fault stops the reader, every later
// read fails as well, and Error() tells what went wrong and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ArchiveObjectTag {
  enum class Kind { kNone, kNew, kReference };
  Kind kind = Kind::kNone;
  uint32_t index = 0;     // the new or referenced object's index; 0 for none
  std::string className;  // empty for none
  uint16_t schema = 0;
};

class ArchiveReader {
 public:
  // The bytes must outlive the reader.
  explicit ArchiveReader(std::string_view bytes) : bytes_(bytes) {}
  explicit ArchiveReader(std::string&&) = delete;

  bool GetU8(uint8_t& value);
  bool GetU16(uint16_t& value);
  bool GetU32(uint32_t& value);
  bool GetI32(int32_t& value);
  bool GetBytes(size_t n, std::string& out);
  bool Skip(size_t n);
  bool GetText(std::string& out);
  // Each element takes at least minBytesEach, so a count that the rest of
  // the input cannot hold is refused before anything is made for it.
  bool GetCount(uint32_t& count, size_t minBytesEach);
  // A new object of a class (its class record read or looked up), a
  // reference to an object read before, or none. The caller checks the class.
  bool GetObjectTag(ArchiveObjectTag& tag);

  // Records a fault that the caller found in what it read, at the current
  // place or at an earlier offset; returns false.
  bool Fail(std::string_view what) { return FailAt(pos_, what); }
  bool FailAt(size_t offset, std::string_view what);

  bool ok() const { return error_.empty(); }
  size_t Offset() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  // "at byte 12: a text runs past the end"; empty while all is well.
  const std::string& Error() const { return error_; }

 private:
  struct ClassRecord {
    std::string name;
    uint16_t schema;
  };

  bool Need(size_t n, const char* what);
  bool NewObject(uint32_t classIndex, size_t tagOffset, ArchiveObjectTag& tag);
  bool Reference(uint32_t objectIndex, size_t tagOffset, ArchiveObjectTag& tag);
  // The class of a class index, or of an object index; null when the index
  // is not one of that kind.
  const ClassRecord* ClassAt(uint32_t classIndex) const;
  const ClassRecord* ClassOfObject(uint32_t objectIndex) const;

  std::string_view bytes_;
  size_t pos_ = 0;
  std::string error_;
  std::vector<ClassRecord> classes_;
  // Index 1 is entries_[0]: for a class kClassEntry | its place in classes_,
  // for an object its class's index. Four bytes an index keep a hostile
  // input's cost low.
  std::vector<uint32_t> entries_;
};

}  // namespace platform
