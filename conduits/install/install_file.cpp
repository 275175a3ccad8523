/*
 * Turns the raw bytes of a database file into a view of offsets and sizes, and converts the file's
 * header in both directions. ParseInstallFile runs the steps in a fixed order: header, header
 * fields, table length, entries, blocks. The later steps index and subtract on the strength of
 * bounds the earlier ones proved, and the first refusal ends the work. The view refers to entry
 * data by offset without copying it, so a caller needs the same bytes to use it.
 */
#include "conduits/install/install_file.h"

#include <cstring>

#include "shared/byte_order.h"

DatabaseFileHeader ReadDatabaseFileHeader(const uint8_t* p) {
  DatabaseFileHeader h{};
  std::memcpy(h.name, p, kDatabaseNameField);
  h.attributes = ReadBe16(p + 32);
  h.version = ReadBe16(p + 34);
  h.creationDate = ReadBe32(p + 36);
  h.modificationDate = ReadBe32(p + 40);
  h.backupDate = ReadBe32(p + 44);
  h.modificationNumber = ReadBe32(p + 48);
  h.appInfoOffset = ReadBe32(p + 52);
  h.sortInfoOffset = ReadBe32(p + 56);
  h.type = ReadBe32(p + 60);
  h.creator = ReadBe32(p + 64);
  h.uniqueIdSeed = ReadBe32(p + 68);
  h.nextRecordList = ReadBe32(p + 72);
  h.entryCount = ReadBe16(p + 76);
  return h;
}

// The offsets must match those in ReadDatabaseFileHeader, or a header that is read and written
// back would change. The last field, two bytes at 76, ends the 78.
void WriteDatabaseFileHeader(const DatabaseFileHeader& h, uint8_t* p) {
  std::memcpy(p, h.name, kDatabaseNameField);
  PutBe16(p + 32, h.attributes);
  PutBe16(p + 34, h.version);
  PutBe32(p + 36, h.creationDate);
  PutBe32(p + 40, h.modificationDate);
  PutBe32(p + 44, h.backupDate);
  PutBe32(p + 48, h.modificationNumber);
  PutBe32(p + 52, h.appInfoOffset);
  PutBe32(p + 56, h.sortInfoOffset);
  PutBe32(p + 60, h.type);
  PutBe32(p + 64, h.creator);
  PutBe32(p + 68, h.uniqueIdSeed);
  PutBe32(p + 72, h.nextRecordList);
  PutBe16(p + 76, h.entryCount);
}

std::string HeaderName(const DatabaseFileHeader& header) {
  return std::string(header.name, strnlen(header.name, kDatabaseNameField));
}

namespace {

InstallFileRefusal CheckHeaderFields(const DatabaseFileHeader& h) {
  if (h.creationDate == 0) return InstallFileRefusal::kNoCreationDate;
  if (h.creator == 0) return InstallFileRefusal::kNoCreator;
  // A 32-character name fills the field without a NUL, so the scan has to be bounded; it then
  // returns 32 and is refused, while 31 passes.
  const size_t nameLength = strnlen(h.name, kDatabaseNameField);
  if (nameLength == 0) return InstallFileRefusal::kNoName;
  if (nameLength > kMaxDatabaseNameLength) return InstallFileRefusal::kNameTooLong;
  return InstallFileRefusal::kNone;
}

// Entries in file order; each one's data runs to the next one's offset.
InstallFileRefusal ReadEntries(std::span<const uint8_t> bytes, InstallFileView& file,
                               uint64_t tableEnd) {
  const size_t entrySize = file.resource ? kResourceEntrySize : kRecordEntrySize;
  const uint64_t length = bytes.size();
  // The caller has already shown that the table lies inside the bytes, so the loop reads each
  // entry without a bounds test of its own.
  file.entries.resize(file.header.entryCount);
  for (size_t i = 0; i < file.entries.size(); ++i) {
    const uint8_t* p = bytes.data() + kDatabaseFileHeaderSize + i * entrySize;
    InstallEntry& e = file.entries[i];
    if (file.resource) {
      e.resourceType = ReadBe32(p);
      e.resourceId = ReadBe16(p + 4);
      e.offset = ReadBe32(p + 6);
    } else {
      e.offset = ReadBe32(p);
      e.attributes = static_cast<uint8_t>(p[4] & 0xF0);
      e.category = static_cast<uint8_t>(p[4] & 0x0F);
      e.uniqueId = uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
    }
    // An offset equal to the length passes: that is an empty entry at the very end.
    if (e.offset > length || e.offset < tableEnd) return InstallFileRefusal::kEntryOutsideData;
    // Equal offsets pass as an empty entry; a smaller one would make the unsigned subtraction
    // below wrap round.
    if (i > 0 && e.offset < file.entries[i - 1].offset) {
      return InstallFileRefusal::kEntriesBackwards;
    }
  }
  // Sizes wait for a second pass because each needs the next entry's offset. Offsets 107 and 112
  // in a file of 118 bytes give sizes 5 and 6.
  for (size_t i = 0; i < file.entries.size(); ++i) {
    const uint64_t end = i + 1 < file.entries.size() ? file.entries[i + 1].offset : length;
    const uint64_t size = end - file.entries[i].offset;
    // Compared in 64 bits before the narrowing, so a huge size can't be cut down to an acceptable
    // one; 65520 is the largest accepted.
    if (size >= kMaxEntrySize) return InstallFileRefusal::kEntryTooLarge;
    file.entries[i].size = static_cast<uint32_t>(size);
  }
  return InstallFileRefusal::kNone;
}

// The application block ends where the sort block begins, the sort block
// where the first entry's data begins; either, without what follows, at the
// end of the file.
InstallFileRefusal ReadBlocks(std::span<const uint8_t> bytes, InstallFileView& file,
                              uint64_t tableEnd) {
  const uint64_t length = bytes.size();
  const uint64_t dataStart = file.entries.empty() ? length : file.entries.front().offset;
  const uint32_t app = file.header.appInfoOffset;
  const uint32_t sort = file.header.sortInfoOffset;
  for (uint32_t offset : {app, sort}) {
    if (offset != 0 && (offset > length || offset < tableEnd)) {
      return InstallFileRefusal::kBlockOutsideData;
    }
  }
  // Once this order holds, none of the subtractions below can wrap. Equal offsets count as in
  // order and give a block of size 0.
  if ((app != 0 && app > dataStart) || (sort != 0 && sort > dataStart) ||
      (app != 0 && sort != 0 && app > sort)) {
    return InstallFileRefusal::kBlocksOutOfOrder;
  }
  if (app != 0) {
    // With the blocks at 94 and 107 and the first entry at 111, the application block gets 13
    // bytes and the sort block 4; without a sort block the first would get 17.
    const uint64_t end = sort != 0 ? sort : dataStart;
    if (end - app > kMaxBlockSize) return InstallFileRefusal::kBlockTooLarge;
    file.hasAppInfo = true;
    file.appInfo = {app, static_cast<uint32_t>(end - app)};
  }
  if (sort != 0) {
    if (dataStart - sort > kMaxBlockSize) return InstallFileRefusal::kBlockTooLarge;
    file.hasSortInfo = true;
    file.sortInfo = {sort, static_cast<uint32_t>(dataStart - sort)};
  }
  return InstallFileRefusal::kNone;
}

}  // namespace

InstallFileParse ParseInstallFile(std::span<const uint8_t> bytes) {
  InstallFileParse parse;
  if (bytes.size() < kDatabaseFileHeaderSize) {
    parse.refusal = InstallFileRefusal::kShorterThanHeader;
    return parse;
  }
  InstallFileView& file = parse.file;
  file.header = ReadDatabaseFileHeader(bytes.data());
  file.resource = (file.header.attributes & kDbResource) != 0;
  parse.refusal = CheckHeaderFields(file.header);
  if (!parse.ok()) return parse;

  const size_t entrySize = file.resource ? kResourceEntrySize : kRecordEntrySize;
  // Two records give 78 + 2 * 8 = 94. A file without entries gives 78 and so passes the test
  // below.
  const uint64_t tableEnd = kDatabaseFileHeaderSize + uint64_t{file.header.entryCount} * entrySize;
  if (tableEnd > bytes.size()) {
    parse.refusal = InstallFileRefusal::kEntryTableTooLong;
    return parse;
  }
  parse.refusal = ReadEntries(bytes, file, tableEnd);
  if (parse.ok()) parse.refusal = ReadBlocks(bytes, file, tableEnd);
  // Half-filled results are withdrawn, but header and resource stay set, so a caller can still
  // read them after a refusal.
  if (!parse.ok()) {
    file.entries.clear();
    file.hasAppInfo = file.hasSortInfo = false;
  }
  return parse;
}

// With no default case, a compiler that checks enum switches can point out a reason added without
// its text.
const char* DescribeRefusal(InstallFileRefusal refusal) {
  switch (refusal) {
    case InstallFileRefusal::kNone:
      return "valid";
    case InstallFileRefusal::kShorterThanHeader:
      return "shorter than its header";
    case InstallFileRefusal::kEntryTableTooLong:
      return "entry table runs past the end";
    case InstallFileRefusal::kEntryOutsideData:
      return "entry data outside the file's data";
    case InstallFileRefusal::kEntriesBackwards:
      return "entry offsets go backwards";
    case InstallFileRefusal::kEntryTooLarge:
      return "entry too large for the handheld";
    case InstallFileRefusal::kBlockOutsideData:
      return "information block outside the file's data";
    case InstallFileRefusal::kBlocksOutOfOrder:
      return "information blocks out of order";
    case InstallFileRefusal::kBlockTooLarge:
      return "information block over 65535 bytes";
    case InstallFileRefusal::kNoCreationDate:
      return "no creation date";
    case InstallFileRefusal::kNoCreator:
      return "no creator";
    case InstallFileRefusal::kNoName:
      return "no name";
    case InstallFileRefusal::kNameTooLong:
      return "name without room for its end";
  }
  return "unknown";
}
