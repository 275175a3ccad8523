// Bytes read from the data socket ahead of the one being asked for: a block
// header is read with room behind it, so that the body that came with it
// needs no read of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace linkserv::tcp {

class ReadAhead {
 public:
  // Reads shorter than this go through the buffer; longer ones go straight
  // to their destination.
  static constexpr size_t kCapacity = 16 * 1024 + 64;

  // Moves up to n held bytes to out; the count moved.
  size_t Take(uint8_t* out, size_t n) {
    size_t count = std::min(n, end_ - at_);
    if (count > 0) std::memcpy(out, buffer_.get() + at_, count);
    at_ += count;
    return count;
  }

  // Room for one read of kCapacity bytes; only while nothing is held.
  uint8_t* Space() {
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kCapacity);
    at_ = end_ = 0;
    return buffer_.get();
  }
  void Filled(size_t n) { end_ = std::min(n, kCapacity); }

  // The connection is gone: what it sent ahead goes with it.
  void Clear() { at_ = end_ = 0; }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
};

}  // namespace linkserv::tcp
