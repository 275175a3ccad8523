// Big-endian fields of the handheld's packets.
#pragma once

#include <cstdint>
#include <cstring>

#include "shared/byte_order.h"

namespace dbrelay {

// Writes fields one after the other into a packet that is already zeroed.
class PacketWriter {
 public:
  explicit PacketWriter(uint8_t* at) : p_(at) {}
  PacketWriter& U8(uint8_t v) {
    *p_++ = v;
    return *this;
  }
  PacketWriter& U16(uint16_t v) {
    PutBe16(p_, v);
    p_ += 2;
    return *this;
  }
  PacketWriter& U32(uint32_t v) {
    PutBe32(p_, v);
    p_ += 4;
    return *this;
  }
  PacketWriter& Bytes(const void* data, uint32_t length) {
    if (length != 0) std::memcpy(p_, data, length);
    p_ += length;
    return *this;
  }
  PacketWriter& Skip(uint32_t length) {
    p_ += length;
    return *this;
  }

 private:
  uint8_t* p_;
};

// Reads fields of one received argument; every read is checked against what
// is left, so nothing beyond the argument is ever touched.
class ArgumentReader {
 public:
  ArgumentReader() = default;
  ArgumentReader(const uint8_t* data, uint32_t length) : p_(data), left_(length) {}
  uint32_t Left() const { return left_; }
  const uint8_t* Here() const { return p_; }
  bool Has(uint32_t n) const { return left_ >= n; }
  // Callers check Has() for the fixed part first; these do not.
  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() { return ReadBe16(Take(2)); }
  uint32_t U32() { return ReadBe32(Take(4)); }
  const uint8_t* Take(uint32_t n) {
    const uint8_t* at = p_;
    p_ += n;
    left_ -= n;
    return at;
  }
  void Skip(uint32_t n) { Take(n); }
  // Up to n bytes, as many as are left.
  const uint8_t* TakeUpTo(uint32_t n, uint32_t* got) {
    *got = n < left_ ? n : left_;
    return Take(*got);
  }

 private:
  const uint8_t* p_ = nullptr;
  uint32_t left_ = 0;
};

}  // namespace dbrelay
