// The handheld's command ids, and their names for the debug lines.
#pragma once

#include <cstdint>

namespace dbrelay {

enum HandheldCommandId : uint8_t {
  kReservedFunc = 0x0F,
  kReadUserInfo = 0x10,
  kWriteUserInfo = 0x11,
  kReadSysInfo = 0x12,
  kGetSysDateTime = 0x13,
  kSetSysDateTime = 0x14,
  kReadStorageInfo = 0x15,
  kReadDBList = 0x16,
  kOpenDB = 0x17,
  kCreateDB = 0x18,
  kCloseDB = 0x19,
  kDeleteDB = 0x1A,
  kReadAppBlock = 0x1B,
  kWriteAppBlock = 0x1C,
  kReadSortBlock = 0x1D,
  kWriteSortBlock = 0x1E,
  kReadNextModifiedRec = 0x1F,
  kReadRecord = 0x20,
  kWriteRecord = 0x21,
  kDeleteRecord = 0x22,
  kReadResource = 0x23,
  kWriteResource = 0x24,
  kDeleteResource = 0x25,
  kCleanUpDatabase = 0x26,
  kResetSyncFlags = 0x27,
  kCallApplication = 0x28,
  kResetSystem = 0x29,
  kAddSyncLogEntry = 0x2A,
  kReadOpenDBInfo = 0x2B,
  kMoveCategory = 0x2C,
  kProcessRPC = 0x2D,
  kOpenConduit = 0x2E,
  kEndOfSync = 0x2F,
  kResetRecordIndex = 0x30,
  kReadRecordIdList = 0x31,
  kReadNextRecInCategory = 0x32,
  kReadNextModifiedRecInCategory = 0x33,
  kReadAppPreference = 0x34,
  kWriteAppPreference = 0x35,
  kReadNetSyncInfo = 0x36,
  kWriteNetSyncInfo = 0x37,
  kReadFeature = 0x38,
  kFindDB = 0x39,
  kLastFunc = 0x3B,
};

// The name from the library's name table, or null (0x39 has no row).
const char* CommandName(uint8_t id);
// Rows of the name table (tests).
int CommandNameCount();

}  // namespace dbrelay
