// The records that cross the Sync API. The caller allocates and owns them; the
// library copies into and out of them and keeps no pointer after a call.
//
// Layout: packed, fields in this order with these widths; multi-byte fields in
// the desktop's order (the ids of RecordIdListBlock excepted); a pointer field
// is a native pointer. Times are 32-bit calendar times (seconds since
// 1970-01-01 00:00 UTC, local time on the handheld), 0 meaning no date. Type,
// creator and feature codes are four-character codes, first character in the
// most significant byte.
//
// (*) A size the handheld states for data that a reply carries: when the reply
// stops short of what it owed (that size, or less when the request asked for
// less), the bytes it delivered instead.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t SyncTime;

#pragma pack(push, 1)

// SyncReadUserID fills it, SyncWriteUserID reads it.
struct UserIdentityBlock {
  char userName[64];        // as received, with its NUL
  uint32_t userNameLength;  // bytes, with the NUL
  uint8_t password[64];     // the handheld's bytes, not a text
  uint32_t passwordLength;
  SyncTime lastSyncDate;
  uint32_t lastSyncPcId;
  uint32_t userId;
  uint32_t viewerId;
  uint32_t reserved;
};
static_assert(sizeof(UserIdentityBlock) == 156);
static_assert(offsetof(UserIdentityBlock, password) == 68);
static_assert(offsetof(UserIdentityBlock, lastSyncDate) == 136);
static_assert(offsetof(UserIdentityBlock, reserved) == 152);

// SyncReadSystemInfo.
struct SystemInfoBlock {
  uint32_t romVersion;       // out: OS major in bits 31..24, minor in 23..20
  uint32_t systemValue;      // out: the second system value, passed through
  uint8_t productIdLength;   // out: the full length the handheld reported (*)
  uint8_t productIdBufSize;  // in
  uint8_t* productId;        // in: the caller's buffer, or null
  uint32_t reserved;
};
static_assert(sizeof(SystemInfoBlock) == 22);
static_assert(offsetof(SystemInfoBlock, productId) == 10);
static_assert(offsetof(SystemInfoBlock, reserved) == 18);

// Records and resources: reads, writes and deletes.
struct HandheldRecordBlock {
  uint8_t handle;
  uint32_t recordId;  // resources: the resource type
  uint16_t index;     // resources: the resource id
  uint8_t attributes;
  uint16_t category;  // only the low byte travels; resource reads: the index
  uint32_t unused;
  uint32_t dataSize;  // out for reads: the size on the handheld (*); in for writes
  uint16_t bufferSize;
  uint8_t* buffer;
  uint32_t reserved;
};
static_assert(sizeof(HandheldRecordBlock) == 32);
static_assert(offsetof(HandheldRecordBlock, recordId) == 1);
static_assert(offsetof(HandheldRecordBlock, index) == 5);
static_assert(offsetof(HandheldRecordBlock, attributes) == 7);
static_assert(offsetof(HandheldRecordBlock, category) == 8);
static_assert(offsetof(HandheldRecordBlock, dataSize) == 14);
static_assert(offsetof(HandheldRecordBlock, bufferSize) == 18);
static_assert(offsetof(HandheldRecordBlock, buffer) == 20);
static_assert(offsetof(HandheldRecordBlock, reserved) == 28);

inline constexpr uint8_t kRecordDeleted = 0x80;
inline constexpr uint8_t kRecordDirty = 0x40;
inline constexpr uint8_t kRecordPrivate = 0x10;
inline constexpr uint8_t kRecordArchive = 0x08;

// SyncCreateDB.
struct CreateDbBlock {
  uint8_t handle;  // out
  uint32_t creator;
  uint16_t flags;
  uint16_t unused;
  uint8_t card;
  char name[32];  // at most 31 characters
  uint32_t type;
  uint16_t version;
  uint32_t reserved;
};
static_assert(sizeof(CreateDbBlock) == 52);
static_assert(offsetof(CreateDbBlock, card) == 9);
static_assert(offsetof(CreateDbBlock, name) == 10);
static_assert(offsetof(CreateDbBlock, type) == 42);
static_assert(offsetof(CreateDbBlock, reserved) == 48);

// SyncReadDBList writes an array of them.
struct DatabaseListEntry {
  uint32_t card;  // not written by SyncReadDBList
  uint16_t attributes;
  uint32_t type;
  char name[32];
  uint32_t creator;
  uint16_t version;
  uint32_t modificationNumber;
  uint16_t index;
  SyncTime creationDate;
  SyncTime modificationDate;
  SyncTime backupDate;
  uint32_t miscFlags;  // the handheld's byte, with 0x40 for a RAM listing
  uint8_t unused[8];
};
static_assert(sizeof(DatabaseListEntry) == 78);
static_assert(offsetof(DatabaseListEntry, name) == 10);
static_assert(offsetof(DatabaseListEntry, creator) == 42);
static_assert(offsetof(DatabaseListEntry, index) == 52);
static_assert(offsetof(DatabaseListEntry, creationDate) == 54);
static_assert(offsetof(DatabaseListEntry, miscFlags) == 66);

inline constexpr uint32_t kListedFromRam = 0x40;

// SyncReadSingleCardInfo.
struct StorageCardBlock {
  uint8_t card;  // in: the card asked for; out: the reply's card number
  uint16_t version;
  SyncTime creationDate;
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;
  uint8_t cardNameLength;
  uint8_t makerNameLength;
  char cardName[32];   // empty when the name is longer than 32
  char makerName[32];  // likewise
  uint16_t romDatabaseCount;
  uint16_t ramDatabaseCount;
  uint32_t reserved;
};
static_assert(sizeof(StorageCardBlock) == 93);
static_assert(offsetof(StorageCardBlock, cardNameLength) == 19);
static_assert(offsetof(StorageCardBlock, cardName) == 21);
static_assert(offsetof(StorageCardBlock, makerName) == 53);
static_assert(offsetof(StorageCardBlock, romDatabaseCount) == 85);
static_assert(offsetof(StorageCardBlock, reserved) == 89);

// Application-information and sort-information blocks.
struct InfoBlockBuffer {
  char name[32];        // the callers' own; the library ignores it
  uint16_t bufferSize;  // reads ask for and copy at most this; the sort write sends this
  uint16_t blockSize;   // reads: the whole block's size (*); the app-block write sends this
  uint8_t* buffer;      // null is refused with SR_NOT_INITIALIZED
  uint32_t reserved;
};
static_assert(sizeof(InfoBlockBuffer) == 48);
static_assert(offsetof(InfoBlockBuffer, bufferSize) == 32);
static_assert(offsetof(InfoBlockBuffer, buffer) == 36);
static_assert(offsetof(InfoBlockBuffer, reserved) == 44);

// SyncReadAppPreference, SyncWriteAppPreference.
struct PreferenceBlock {
  uint16_t version;
  uint32_t creator;
  uint16_t preferenceId;
  uint16_t bytesWanted;
  uint16_t bytesCopied;
  uint16_t handheldSize;
  uint32_t backedUp;  // non-zero: the backed-up preferences
  uint32_t bufferSize;
  uint8_t* buffer;
  uint32_t reserved;
};
static_assert(sizeof(PreferenceBlock) == 34);
static_assert(offsetof(PreferenceBlock, creator) == 2);
static_assert(offsetof(PreferenceBlock, backedUp) == 14);
static_assert(offsetof(PreferenceBlock, bufferSize) == 18);
static_assert(offsetof(PreferenceBlock, buffer) == 22);
static_assert(offsetof(PreferenceBlock, reserved) == 30);

// SyncReadNetSyncInfo, SyncWriteNetSyncInfo.
struct NetSyncBlock {
  uint8_t modifyFlags;  // writes only
  uint8_t ferrylink;    // non-zero: the handheld relays to its primary PC
  char hostName[256];
  char hostAddress[101];
  char subnetMask[101];
  uint8_t reserved[16];
};
static_assert(sizeof(NetSyncBlock) == 476);
static_assert(offsetof(NetSyncBlock, hostName) == 2);
static_assert(offsetof(NetSyncBlock, hostAddress) == 258);
static_assert(offsetof(NetSyncBlock, subnetMask) == 359);
static_assert(offsetof(NetSyncBlock, reserved) == 460);

inline constexpr uint8_t kNetSyncWriteFerrylink = 0x80;
inline constexpr uint8_t kNetSyncWriteHostName = 0x40;
inline constexpr uint8_t kNetSyncWriteAddress = 0x20;
inline constexpr uint8_t kNetSyncWriteSubnetMask = 0x10;

// SyncCallApplication: one for the call, one for the result.
struct AppCallBlock {
  uint32_t creator;
  uint16_t actionCode;
  uint16_t resultCode;  // result block, out
  uint16_t dataSize;    // call: bytes to send; result: in the buffer size, out the bytes copied
  uint8_t* data;
};
static_assert(sizeof(AppCallBlock) == 18);
static_assert(offsetof(AppCallBlock, dataSize) == 8);
static_assert(offsetof(AppCallBlock, data) == 10);

// SyncCallRemoteModule.
struct ModuleCallBlock {
  uint32_t creator;
  uint32_t type;
  uint16_t actionCode;
  uint32_t parameterSize;
  uint8_t* parameters;
  uint32_t resultBufferSize;
  uint8_t* resultBuffer;
  uint32_t resultCode;  // out
  uint32_t resultSize;  // out: the full size, also when the buffer was too small (*)
  uint32_t reserved;
};
static_assert(sizeof(ModuleCallBlock) == 46);
static_assert(offsetof(ModuleCallBlock, parameterSize) == 10);
static_assert(offsetof(ModuleCallBlock, parameters) == 14);
static_assert(offsetof(ModuleCallBlock, resultBufferSize) == 22);
static_assert(offsetof(ModuleCallBlock, resultBuffer) == 26);
static_assert(offsetof(ModuleCallBlock, resultCode) == 34);
static_assert(offsetof(ModuleCallBlock, resultSize) == 38);
static_assert(offsetof(ModuleCallBlock, reserved) == 42);

// SyncReadPositionXMap.
struct RecordIdListBlock {
  uint8_t handle;
  uint16_t firstIndex;
  uint16_t idsWanted;
  uint16_t nextIndex;  // out: the first index plus the ids delivered
  uint16_t unused;
  uint32_t* ids;  // the caller's array; ids stay in the handheld's big-endian order
};
static_assert(sizeof(RecordIdListBlock) == 17);
static_assert(offsetof(RecordIdListBlock, nextIndex) == 5);
static_assert(offsetof(RecordIdListBlock, ids) == 9);

// The three FindDB operations. Byte 1 is the open database's handle
// (SyncReadOpenDbInfo), the card (SyncFindDbByName) or the search flags
// (SyncFindDbByTypeCreator). The by-name form keeps its name pointer at offset
// 5, over the type and creator that it does not use.
struct FindDbTypeCreator {
  uint32_t type;
  uint32_t creator;
};
struct FindDbNameRef {
  uint8_t unused[3];
  const char* name;
};
struct FindDbQuery {
  uint8_t optionFlags;  // sent as they are
  uint8_t select;
  union {
    FindDbTypeCreator typeCreator;
    FindDbNameRef byName;
    uint8_t rest[12];
  };
};
static_assert(sizeof(FindDbQuery) == 14);
static_assert(offsetof(FindDbQuery, typeCreator) == 2);
static_assert(offsetof(FindDbQuery, typeCreator.creator) == 6);
static_assert(offsetof(FindDbQuery, byName.name) == 5);

// The three FindDB operations; its head (0..77) has the DatabaseListEntry layout.
struct FindDbResult {
  uint32_t card;
  uint16_t attributes;
  uint32_t type;
  char name[32];  // at most 31 characters
  uint32_t creator;
  uint16_t version;
  uint32_t modificationNumber;
  uint16_t index;
  SyncTime creationDate;
  SyncTime modificationDate;
  SyncTime backupDate;
  uint32_t miscFlags;
  uint8_t zero[8];
  uint32_t values[6];  // reply argument 0x21, in reply order (0 when absent)
  uint32_t zero2;
  uint32_t databaseIdA;
  uint32_t databaseIdB;
};
static_assert(sizeof(FindDbResult) == 114);
static_assert(offsetof(FindDbResult, miscFlags) == 66);
static_assert(offsetof(FindDbResult, values) == 78);
static_assert(offsetof(FindDbResult, databaseIdA) == 106);
static_assert(offsetof(FindDbResult, databaseIdB) == 110);

// SyncReadProdCompInfo.
struct ProductCompatInfo {
  uint16_t protocolMajor;
  uint16_t protocolMinor;
  uint16_t compatMajor;
  uint16_t compatMinor;
};
static_assert(sizeof(ProductCompatInfo) == 8);

#pragma pack(pop)
