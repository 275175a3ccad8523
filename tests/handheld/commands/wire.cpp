/*
 * Turns request blocks into argument lists and replies into byte blocks, and gives command
 * handlers a cursor for taking argument data apart and a builder for putting it together. A
 * handler can read a run of fields and test ok() once at the end, because a short read yields
 * zeros and leaves the failure flag set. The reader keeps a reference to the data, so the argument
 * must outlive it.
 */
#include "tests/handheld/commands/wire.h"

namespace handheld {

const Argument* Request::Find(uint8_t id) const {
  for (const Argument& a : arguments) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// After a false return, out may hold the command and the arguments parsed so far, so callers must
// not use it.
bool ParseRequest(const Bytes& block, Request* out) {
  if (block.size() < 2) return false;
  out->command = block[0];
  out->arguments.clear();
  size_t at = 2;
  for (int i = 0; i < block[1]; ++i) {
    // Arguments start at even offsets: one with 3 data bytes at offset 2 ends at 7, and the next
    // header is read at 8.
    if (at % 2 != 0 && i > 0) ++at;
    if (at + 2 > block.size()) return false;
    Argument a;
    a.id = block[at] & 0x7F;
    a.isLong = (block[at] & 0x80) != 0;
    size_t length;
    if (a.isLong) {
      if (at + 4 > block.size()) return false;
      length = size_t{block[at + 2]} << 8 | block[at + 3];
      at += 4;
    } else {
      length = block[at + 1];
      at += 2;
    }
    if (at + length > block.size()) return false;
    a.data.assign(block.begin() + static_cast<long>(at),
                  block.begin() + static_cast<long>(at + length));
    at += length;
    out->arguments.push_back(std::move(a));
  }
  return true;
}

Bytes EncodeReply(uint8_t command, const Reply& reply, bool longForm) {
  Bytes out{static_cast<uint8_t>(command | 0x80), static_cast<uint8_t>(reply.arguments.size()),
            static_cast<uint8_t>(reply.error >> 8), static_cast<uint8_t>(reply.error)};
  for (const Argument& a : reply.arguments) {
    if (out.size() % 2 != 0) out.push_back(0);
    const size_t n = a.data.size();
    if (longForm || n > 0xFF) {
      out.insert(out.end(), {static_cast<uint8_t>(a.id | 0x80), 0, static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n)});
    } else {
      out.insert(out.end(), {a.id, static_cast<uint8_t>(n)});
    }
    out.insert(out.end(), a.data.begin(), a.data.end());
  }
  return out;
}

uint8_t FieldReader::U8() {
  Bytes b = Take(1);
  return b[0];
}

uint16_t FieldReader::U16() {
  Bytes b = Take(2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t FieldReader::U32() {
  Bytes b = Take(4);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// A failed read moves to the end, so later reads of one byte or more fail too instead of picking
// up misaligned fields. The n zeros let U8, U16 and U32 index the result without checking ok().
Bytes FieldReader::Take(size_t n) {
  if (left() < n) {
    ok_ = false;
    at_ = data_.size();
    return Bytes(n, 0);
  }
  Bytes b(data_.begin() + static_cast<long>(at_), data_.begin() + static_cast<long>(at_ + n));
  at_ += n;
  return b;
}

Bytes FieldReader::Rest() {
  return Take(left());
}

// Running out of data without a NUL is no error here; ok() stays as it was.
std::string FieldReader::CString() {
  std::string text;
  while (at_ < data_.size()) {
    const uint8_t c = data_[at_++];
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  return text;
}

FieldWriter& FieldWriter::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

FieldWriter& FieldWriter::U16(uint16_t v) {
  return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v));
}

FieldWriter& FieldWriter::U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v));
}

FieldWriter& FieldWriter::Put(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

FieldWriter& FieldWriter::Put(const std::string& text, bool withNul) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  if (withNul) bytes_.push_back(0);
  return *this;
}

FieldWriter& FieldWriter::Zeros(size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}

}  // namespace handheld
