// The handheld database files that wait to be installed (".VDB" record
// databases, ".VRC" resource databases): a 78-byte big-endian header, a table
// of entries, then the application-information and sort-information blocks
// and the entries' data. ParseInstallFile checks every offset before anything
// of the file goes to the handheld.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kDatabaseFileHeaderSize = 78;
inline constexpr size_t kRecordEntrySize = 8;
inline constexpr size_t kResourceEntrySize = 10;
inline constexpr size_t kDatabaseNameField = 32;
// What the Sync API takes: the name and its NUL in 32 bytes.
inline constexpr size_t kMaxDatabaseNameLength = 31;
// An entry of this size or more does not fit one handheld record.
inline constexpr uint32_t kMaxEntrySize = 65521;
inline constexpr uint32_t kMaxBlockSize = 65535;

// Header attributes.
inline constexpr uint16_t kDbResource = 0x01;    // an application
inline constexpr uint16_t kDbBackup = 0x08;      // keep a backup copy
inline constexpr uint16_t kDbUniqueName = 0x10;  // install under a unique name, then restart
inline constexpr uint16_t kDbRestart = 0x20;     // restart the handheld after the install

// The header in host order.
struct DatabaseFileHeader {
  char name[kDatabaseNameField];  // NUL-terminated when shorter than 32
  uint16_t attributes;
  uint16_t version;
  uint32_t creationDate;
  uint32_t modificationDate;
  uint32_t backupDate;
  uint32_t modificationNumber;
  uint32_t appInfoOffset;   // 0: none
  uint32_t sortInfoOffset;  // 0: none
  uint32_t type;
  uint32_t creator;
  uint32_t uniqueIdSeed;
  uint32_t nextRecordList;  // carried unchanged
  uint16_t entryCount;
};

// Reads the first 78 bytes (the caller has checked there are that many).
DatabaseFileHeader ReadDatabaseFileHeader(const uint8_t* bytes);
// Writes the header back in the file's byte order over the first 78 bytes.
void WriteDatabaseFileHeader(const DatabaseFileHeader& header, uint8_t* bytes);
// The name as a text: up to its NUL, at most 32 characters.
std::string HeaderName(const DatabaseFileHeader& header);

struct InstallEntry {
  // Record databases.
  uint8_t attributes = 0;  // the high 4 bits of the attribute byte
  uint8_t category = 0;    // its low 4 bits
  uint32_t uniqueId = 0;   // 24 bits
  // Resource databases.
  uint32_t resourceType = 0;
  uint16_t resourceId = 0;
  // Where its data lies in the file.
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct ByteRange {
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct InstallFileView {
  DatabaseFileHeader header{};
  bool resource = false;
  std::vector<InstallEntry> entries;
  bool hasAppInfo = false;
  ByteRange appInfo;
  bool hasSortInfo = false;
  ByteRange sortInfo;
};

enum class InstallFileRefusal {
  kNone,
  kShorterThanHeader,
  kEntryTableTooLong,  // the entry table runs past the end of the file
  kEntryOutsideData,   // an entry's data starts past the end or inside the entry table
  kEntriesBackwards,   // an entry's data starts before the one before it
  kEntryTooLarge,      // an entry's data does not fit one handheld record
  kBlockOutsideData,   // an information block starts past the end or inside the entry table
  kBlocksOutOfOrder,   // application block, sort block and first entry not in that order
  kBlockTooLarge,      // an information block over 65535 bytes
  kNoCreationDate,
  kNoCreator,
  kNoName,
  kNameTooLong,  // 32 characters: no room for the NUL the handheld needs
};

struct InstallFileParse {
  InstallFileRefusal refusal = InstallFileRefusal::kNone;
  InstallFileView file;  // valid when refusal is kNone
  bool ok() const { return refusal == InstallFileRefusal::kNone; }
};

InstallFileParse ParseInstallFile(std::span<const uint8_t> bytes);

// A short English reason, for diagnostics and tests.
const char* DescribeRefusal(InstallFileRefusal refusal);
