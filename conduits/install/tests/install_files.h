// Handheld database files built byte by byte for the install tests: the
// 78-byte header (big-endian), the entry table (8-byte record entries or
// 10-byte resource entries), the application and sort blocks, then each
// entry's data. Nothing here comes from the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace installfiles {

using Bytes = std::vector<uint8_t>;

// The array reference accepts exactly four characters and the NUL, so a code of another length
// doesn't compile. Code("code") gives 0x636F6465; the uint8_t casts keep characters above 0x7F
// from sign-extending into the other bytes.
inline constexpr uint32_t Code(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
         uint32_t(uint8_t(c[2])) << 8 | uint32_t(uint8_t(c[3]));
}

inline void Be16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
inline void Be32(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
// Overwrites a field of a built file.
inline void SetBe16(Bytes& file, size_t at, uint16_t v) {
  // at() throws when the offset is past the end, so a wrong field position fails the test instead
  // of writing outside the file.
  file.at(at) = uint8_t(v >> 8);
  file.at(at + 1) = uint8_t(v);
}
inline void SetBe32(Bytes& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file.at(at + i) = uint8_t(v >> (24 - 8 * i));
}
inline uint16_t GetBe16(const Bytes& file, size_t at) {
  return uint16_t(file.at(at) << 8 | file.at(at + 1));
}
inline uint32_t GetBe32(const Bytes& file, size_t at) {
  return uint32_t(file.at(at)) << 24 | uint32_t(file.at(at + 1)) << 16 |
         uint32_t(file.at(at + 2)) << 8 | file.at(at + 3);
}

// Header field offsets.
inline constexpr size_t kAttributesAt = 32;
// These offsets follow the order in which BuildFile appends the fields: 32 name bytes, two 16-bit
// fields, ten 32-bit fields from 36 to 76, then the entry count. A change there must be repeated
// here.
inline constexpr size_t kCreatedAt = 36;
inline constexpr size_t kModifiedAt = 40;
inline constexpr size_t kAppInfoAt = 52;
inline constexpr size_t kSortInfoAt = 56;
inline constexpr size_t kTypeAt = 60;
inline constexpr size_t kCreatorAt = 64;
inline constexpr size_t kEntryCountAt = 76;
inline constexpr size_t kEntriesAt = 78;

// BuildFile masks the values to the widths given here, so extra bits are dropped without an error:
// category 0x12 is written as 2.
struct RecordSpec {
  uint8_t attributes = 0;  // high 4 bits
  uint8_t category = 0;    // low 4 bits
  uint32_t uniqueId = 0;   // 24 bits
  Bytes data;
};

struct ResourceSpec {
  uint32_t type = 0;
  uint16_t id = 0;
  Bytes data;
};

// The defaults describe a record database without blocks or entries. An absent block is written as
// offset 0; a present but empty one still gets an offset. The list that doesn't match the
// attribute bit is ignored.
struct FileSpec {
  std::string name = "My Data";  // 32 characters leave no NUL
  uint16_t attributes = 0;
  uint16_t version = 1;
  uint32_t created = 0xB5A1C200;
  uint32_t modified = 0xB5A1C300;
  uint32_t backedUp = 0;
  uint32_t modificationNumber = 5;
  uint32_t type = Code("DATA");
  uint32_t creator = Code("mydb");
  uint32_t uniqueIdSeed = 0x1234;
  uint32_t nextRecordList = 0;
  std::optional<Bytes> appInfo, sortInfo;
  std::vector<RecordSpec> records;      // a record database
  std::vector<ResourceSpec> resources;  // with attribute 0x01: a resource database
};

inline bool IsResource(const FileSpec& s) {
  return (s.attributes & 0x01) != 0;
}

// Works out the offsets first and then appends header, table and data in one pass. It checks
// nothing, so tests can also build files that the parser must refuse.
inline Bytes BuildFile(const FileSpec& s) {
  const bool resource = IsResource(s);
  const size_t count = resource ? s.resources.size() : s.records.size();
  const uint32_t tableEnd = uint32_t(78 + count * (resource ? 10 : 8));
  uint32_t at = tableEnd;
  uint32_t appAt = 0, sortAt = 0;
  // Each block takes the current position and then moves it on by its size, which leaves `at` on
  // the first entry's data.
  if (s.appInfo) appAt = at, at += uint32_t(s.appInfo->size());
  if (s.sortInfo) sortAt = at, at += uint32_t(s.sortInfo->size());

  Bytes out(32, 0);  // the name, NUL-padded
  std::memcpy(out.data(), s.name.data(), std::min<size_t>(s.name.size(), 32));
  Be16(out, s.attributes);
  Be16(out, s.version);
  Be32(out, s.created);
  Be32(out, s.modified);
  Be32(out, s.backedUp);
  Be32(out, s.modificationNumber);
  Be32(out, appAt);
  Be32(out, sortAt);
  Be32(out, s.type);
  Be32(out, s.creator);
  Be32(out, s.uniqueIdSeed);
  Be32(out, s.nextRecordList);
  Be16(out, uint16_t(count));
  for (size_t i = 0; i < count; ++i) {
    if (resource) {
      const ResourceSpec& r = s.resources[i];
      Be32(out, r.type);
      Be16(out, r.id);
      Be32(out, at);
      at += uint32_t(r.data.size());
    } else {
      const RecordSpec& r = s.records[i];
      Be32(out, at);
      // For example, attributes 0x40 with category 1 become 0x41.
      out.push_back(uint8_t((r.attributes & 0xF0) | (r.category & 0x0F)));
      out.push_back(uint8_t(r.uniqueId >> 16));
      out.push_back(uint8_t(r.uniqueId >> 8));
      out.push_back(uint8_t(r.uniqueId));
      at += uint32_t(r.data.size());
    }
  }
  // Must keep the order used for the offsets above: application block, sort block, then entries.
  // Otherwise the offsets would point at the wrong bytes.
  if (s.appInfo) out.insert(out.end(), s.appInfo->begin(), s.appInfo->end());
  if (s.sortInfo) out.insert(out.end(), s.sortInfo->begin(), s.sortInfo->end());
  for (size_t i = 0; i < count; ++i) {
    const Bytes& data = resource ? s.resources[i].data : s.records[i].data;
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

// Offset of entry i's data offset field.
inline size_t EntryOffsetAt(const FileSpec& s, size_t i) {
  // A resource entry has a 4-byte type and a 2-byte id before its offset, hence the 6; a record
  // entry starts with it. Entry 1 of Application gives 78 + 10 + 6 = 94.
  return IsResource(s) ? kEntriesAt + 10 * i + 6 : kEntriesAt + 8 * i;
}

inline Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A small application: two code resources.
inline FileSpec Application(const std::string& name = "Game") {
  FileSpec s;
  s.name = name;
  s.attributes = 0x01;
  s.type = Code("appl");
  s.creator = Code("game");
  s.resources = {{Code("code"), 1, Text("main code")}, {Code("tAIN"), 1000, Text("Game")}};
  return s;
}

// A small record database with an application block.
inline FileSpec RecordDatabase(const std::string& name = "My Data") {
  FileSpec s;
  s.name = name;
  s.appInfo = Text("APPINFO-BLOCK");
  // Tests hard-code positions that follow from these text lengths, such as 107 and 112 for the two
  // records, so a longer text here breaks them.
  s.records = {{0x40, 1, 0x000101, Text("first")}, {0x10, 2, 0x000102, Text("second")}};
  return s;
}

}  // namespace installfiles
