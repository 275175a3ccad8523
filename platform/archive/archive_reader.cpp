/*
 * Decodes archive bytes from front to back, with pos_ as the one place that all reads share. The
 * plain reads check the remaining length through Need, and the larger ones are built on them. A
 * fault ends in FailAt, whose text in error_ is also the failed state, so a caller may chain reads
 * and look at ok() late. For object tags, entries_ grows in the same order in which the writer
 * hands out indices; a tag read out of turn would shift all later indices.
 */
#include "platform/archive/archive_reader.h"

#include "platform/archive/archive_format.h"
#include "platform/text/format.h"

namespace platform {
namespace {

// Put together byte by byte, so neither alignment nor the host's byte order matters: 03 80 gives
// 0x8003.
uint16_t Le16(const char* p) {
  auto b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t Le32(const char* p) {
  auto b = reinterpret_cast<const uint8_t*>(p);
  // Widened before the shift, as a top byte of 0x80 or more shifted by 24 would not fit a signed
  // int.
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Marks an entry of entries_ as a class; no index reaches it.
constexpr uint32_t kClassEntry = 0x80000000;
// The highest index without the class mark. Object entries hold a class index, so this keeps them
// from looking like classes.
constexpr size_t kMaxEntries = kClassEntry - 1;

}  // namespace

// Keeps the first fault, since later ones are mere consequences. The message is never empty, which
// ok() relies on.
bool ArchiveReader::FailAt(size_t offset, std::string_view what) {
  if (ok()) {
    error_ = FormatPrintf("at byte %zu: %.*s", offset, static_cast<int>(what.size()), what.data());
  }
  return false;
}

bool ArchiveReader::Need(size_t n, const char* what) {
  if (!ok()) return false;
  // Compared with what remains; pos_ + n could wrap for a huge n.
  if (n > Remaining()) return FailAt(pos_, std::string(what) + " runs past the end");
  return true;
}

bool ArchiveReader::GetU8(uint8_t& value) {
  if (!Need(1, "a byte")) return false;
  value = static_cast<uint8_t>(bytes_[pos_]);
  pos_ += 1;
  return true;
}

bool ArchiveReader::GetU16(uint16_t& value) {
  if (!Need(2, "a 16-bit value")) return false;
  value = Le16(bytes_.data() + pos_);
  pos_ += 2;
  return true;
}

bool ArchiveReader::GetU32(uint32_t& value) {
  if (!Need(4, "a 32-bit value")) return false;
  value = Le32(bytes_.data() + pos_);
  pos_ += 4;
  return true;
}

bool ArchiveReader::GetI32(int32_t& value) {
  uint32_t raw = 0;
  if (!GetU32(raw)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}

bool ArchiveReader::GetBytes(size_t n, std::string& out) {
  if (!Need(n, "a field")) return false;
  out.assign(bytes_.substr(pos_, n));
  pos_ += n;
  return true;
}

bool ArchiveReader::Skip(size_t n) {
  if (!Need(n, "a field")) return false;
  pos_ += n;
  return true;
}

// For 300 characters the prefix is FF 2C 01: the byte says that a word follows, and the word is
// 0x012C. Faults are reported at the prefix, hence start.
bool ArchiveReader::GetText(std::string& out) {
  size_t start = pos_;
  uint8_t byteLength = 0;
  if (!GetU8(byteLength)) return false;
  uint32_t length = byteLength;
  if (byteLength == kTextByteLimit) {
    uint16_t wordLength = 0;
    if (!GetU16(wordLength)) return false;
    if (wordLength == kTextWideMark) return FailAt(start, "a wide-character text");
    length = wordLength;
    if (wordLength == kTextWordLimit && !GetU32(length)) return false;
  }
  if (length > Remaining()) {
    return FailAt(start, FormatPrintf("a text of %u bytes runs past the end", length));
  }
  out.assign(bytes_.substr(pos_, length));
  pos_ += length;
  return true;
}

bool ArchiveReader::GetCount(uint32_t& count, size_t minBytesEach) {
  size_t start = pos_;
  uint16_t word = 0;
  if (!GetU16(word)) return false;
  uint32_t value = word;
  if (word == kCountWordLimit && !GetU32(value)) return false;
  // Divides because value * minBytesEach could overflow. With 10 bytes left and 4 for each
  // element, 2 passes and 3 is refused; a minBytesEach of 0 turns the check off.
  if (minBytesEach != 0 && value > Remaining() / minBytesEach) {
    return FailAt(start, FormatPrintf("a count of %u is more than the rest can hold", value));
  }
  count = value;
  return true;
}

// The pointer leads into classes_ and is good only until the next class is added.
const ArchiveReader::ClassRecord* ArchiveReader::ClassAt(uint32_t classIndex) const {
  if (classIndex == 0 || classIndex > entries_.size()) return nullptr;
  uint32_t entry = entries_[classIndex - 1];
  if (!(entry & kClassEntry)) return nullptr;
  return &classes_[entry & ~kClassEntry];
}

// Takes two steps: after a first CUser object, index 2 holds 1, the index of its class, and
// ClassAt(1) finds the record.
const ArchiveReader::ClassRecord* ArchiveReader::ClassOfObject(uint32_t objectIndex) const {
  if (objectIndex == 0 || objectIndex > entries_.size()) return nullptr;
  uint32_t entry = entries_[objectIndex - 1];
  if (entry & kClassEntry) return nullptr;
  return ClassAt(entry);
}

bool ArchiveReader::NewObject(uint32_t classIndex, size_t tagOffset, ArchiveObjectTag& tag) {
  const ClassRecord* cls = ClassAt(classIndex);
  if (cls == nullptr) {
    return FailAt(tagOffset,
                  FormatPrintf("a class tag names index %u, which is no class", classIndex));
  }
  if (entries_.size() >= kMaxEntries) return FailAt(tagOffset, "more objects than indices");
  tag.kind = ArchiveObjectTag::Kind::kNew;
  tag.className = cls->name;
  tag.schema = cls->schema;
  // The object's entry is its class's index, and its own index is the new size: with two entries
  // before, it becomes 3.
  entries_.push_back(classIndex);
  tag.index = static_cast<uint32_t>(entries_.size());
  return true;
}

bool ArchiveReader::Reference(uint32_t objectIndex, size_t tagOffset, ArchiveObjectTag& tag) {
  if (objectIndex == 0) {
    // Clears the whole tag, as callers reuse one and would otherwise see the last class name.
    tag = ArchiveObjectTag{};
    return true;
  }
  const ClassRecord* cls = ClassOfObject(objectIndex);
  if (cls == nullptr) {
    return FailAt(
        tagOffset,
        FormatPrintf("a reference names index %u, which is no object read before", objectIndex));
  }
  tag.kind = ArchiveObjectTag::Kind::kReference;
  tag.index = objectIndex;
  tag.className = cls->name;
  tag.schema = cls->schema;
  return true;
}

bool ArchiveReader::GetObjectTag(ArchiveObjectTag& tag) {
  size_t start = pos_;
  uint16_t word = 0;
  if (!GetU16(word)) return false;
  // Must come before the kClassTag test, because 0xFFFF has that bit as well. For the same reason
  // 0x7FFF is tested before it could pass as a plain reference.
  if (word == kNewClassTag) {
    uint16_t schema = 0, nameLength = 0;
    std::string name;
    if (!GetU16(schema) || !GetU16(nameLength)) return false;
    // GetBytes would refuse this too, but would report the place of the name instead of the start
    // of the tag.
    if (nameLength > Remaining()) return FailAt(start, "a class name runs past the end");
    if (nameLength == 0) return FailAt(start, "a class record without a name");
    if (!GetBytes(nameLength, name)) return false;
    if (entries_.size() >= kMaxEntries) return FailAt(start, "more objects than indices");
    // Uses the size of classes_ before the push below, which is the place the record will get. The
    // class takes its index here, ahead of its object: 1 and 2 for the first tag.
    entries_.push_back(kClassEntry | static_cast<uint32_t>(classes_.size()));
    classes_.push_back(ClassRecord{std::move(name), schema});
    return NewObject(static_cast<uint32_t>(entries_.size()), start, tag);
  }
  if (word == kBigObjectTag) {
    uint32_t big = 0;
    if (!GetU32(big)) return false;
    if (big & kBigClassTag) return NewObject(big & ~kBigClassTag, start, tag);
    return Reference(big, start, tag);
  }
  // 0x8003 is a new object of class 3, while 0x0003 would refer to object 3.
  if (word & kClassTag) return NewObject(word & ~kClassTag, start, tag);
  return Reference(word, start, tag);
}

}  // namespace platform
