// The handheld's side of the command protocol: request blocks in, reply
// blocks out. Big-endian throughout.
//
// Request: command 1, argument count 1, arguments from offset 2.
// Reply: command | 0x80 1, argument count 1, error 2, arguments from offset 4.
// Argument: short {id 0x20+k, length 1, data} or long {id | 0x80, 0, length 2,
// data}; in a reply each argument starts at an even offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/handheld/command_handler.h"

namespace handheld {

struct Argument {
  uint8_t id = 0;  // without bit 7
  bool isLong = false;
  Bytes data;
};

struct Request {
  uint8_t command = 0;
  std::vector<Argument> arguments;
  const Argument* Find(uint8_t id) const;
};

// False when the block is malformed (too short, an argument past its end).
bool ParseRequest(const Bytes& block, Request* out);

struct Reply {
  uint16_t error = 0;
  std::vector<Argument> arguments;
  static Reply Error(uint16_t error) { return Reply{error, {}}; }
};

// Arguments longer than 255 bytes, or all when longForm is set, go long.
Bytes EncodeReply(uint8_t command, const Reply& reply, bool longForm);

// Reads fields of an argument; a read past the end clears ok and reads zeros.
class FieldReader {
 public:
  explicit FieldReader(const Bytes& data) : data_(data) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  Bytes Take(size_t n);
  Bytes Rest();
  // The bytes up to a NUL (consumed) or the end.
  std::string CString();
  void Skip(size_t n) { Take(n); }
  bool ok() const { return ok_; }
  size_t left() const { return at_ <= data_.size() ? data_.size() - at_ : 0; }

 private:
  const Bytes& data_;
  size_t at_ = 0;
  bool ok_ = true;
};

class FieldWriter {
 public:
  FieldWriter& U8(uint8_t v);
  FieldWriter& U16(uint16_t v);
  FieldWriter& U32(uint32_t v);
  FieldWriter& Put(const Bytes& bytes);
  FieldWriter& Put(const std::string& text, bool withNul);
  FieldWriter& Zeros(size_t n);
  Bytes Done() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

}  // namespace handheld
