/*
 * Encodes values by appending them to out_, choosing the shortest prefix that the format allows
 * for texts and counts. A value that does not fit clears ok_ for good while later calls still
 * append, so one check of ok() at the end is enough. Object tags depend on call order, since
 * classes and objects draw from the same counter.
 */
#include "platform/archive/archive_writer.h"

#include <limits>

#include "platform/archive/archive_format.h"
#include "shared/byte_order.h"

namespace platform {
namespace {

// Leaves the top bit free for kBigClassTag.
constexpr uint32_t kMaxIndex = kBigClassTag - 1;

}  // namespace

void ArchiveWriter::PutU8(uint8_t value) {
  out_.push_back(static_cast<char>(value));
}

void ArchiveWriter::PutU16(uint16_t value) {
  uint8_t b[2];
  PutLe16(b, value);
  out_.append(reinterpret_cast<const char*>(b), sizeof b);
}

void ArchiveWriter::PutU32(uint32_t value) {
  uint8_t b[4];
  PutLe32(b, value);
  out_.append(reinterpret_cast<const char*>(b), sizeof b);
}

void ArchiveWriter::PutI32(int32_t value) {
  PutU32(static_cast<uint32_t>(value));
}

void ArchiveWriter::PutBytes(std::string_view bytes) {
  out_.append(bytes);
}

void ArchiveWriter::PutText(std::string_view text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) {
    ok_ = false;
    return;
  }
  size_t n = text.size();
  // 254 characters take one prefix byte, 255 take FF FF 00. From 0xFFFE on the 32-bit form is
  // needed, since the word values 0xFFFE and 0xFFFF are marks.
  if (n < kTextByteLimit) {
    PutU8(static_cast<uint8_t>(n));
  } else if (n < kTextWideMark) {
    PutU8(kTextByteLimit);
    PutU16(static_cast<uint16_t>(n));
  } else {
    PutU8(kTextByteLimit);
    PutU16(kTextWordLimit);
    PutU32(static_cast<uint32_t>(n));
  }
  PutBytes(text);
}

void ArchiveWriter::PutCount(uint64_t count) {
  if (count > std::numeric_limits<uint32_t>::max()) {
    ok_ = false;
    return;
  }
  if (count < kCountWordLimit) {
    PutU16(static_cast<uint16_t>(count));
  } else {
    PutU16(kCountWordLimit);
    PutU32(static_cast<uint32_t>(count));
  }
}

uint32_t ArchiveWriter::TakeIndex() {
  if (nextIndex_ > kMaxIndex) {
    ok_ = false;
    return 0;
  }
  return nextIndex_++;
}

// The schema goes out only with the class record; for a class already known the argument is not
// used.
uint32_t ArchiveWriter::PutObjectTag(std::string_view className, uint16_t schema) {
  auto known = classIndex_.find(className);
  if (known == classIndex_.end()) {
    if (className.size() > std::numeric_limits<uint16_t>::max()) {
      ok_ = false;
      return 0;
    }
    PutU16(kNewClassTag);
    PutU16(schema);
    PutU16(static_cast<uint16_t>(className.size()));
    PutBytes(className);
    // The class must take its index before the object does, as the reader counts them in that
    // order.
    classIndex_.emplace(std::string(className), TakeIndex());
  } else if (known->second < kBigObjectTag) {
    // Index 0x7FFF cannot go this way: with kClassTag it would become 0xFFFF, the mark of a new
    // class.
    PutU16(static_cast<uint16_t>(kClassTag | known->second));
  } else {
    PutU16(kBigObjectTag);
    PutU32(kBigClassTag | known->second);
  }
  return TakeIndex();
}

}  // namespace platform
