// The reply of each command that carries more than its result. Fields start
// at zero and are decoded only from a reply without handheld error; variable
// parts point into the held buffer and are cut to what the argument holds.
// Replies that carry only the result are CSyncResponse itself.
#pragma once

#include <cstdint>
#include <vector>

#include "synclib/core/command_ids.h"
#include "synclib/core/handheld_date.h"
#include "synclib/core/sync_response.h"

namespace dbrelay {

// 0x10: 0x20 {user id 4, viewer id 4, last-sync PC id 4, a first date 8,
// last-sync date 8, name length 1, password length 1, name, password}.
class CReadUserInfoReply : public CSyncResponse {
 public:
  CReadUserInfoReply() : CSyncResponse(kReadUserInfo) {}
  int32_t Parse() override;

  uint32_t userId = 0, viewerId = 0, lastSyncPcId = 0;
  HandheldDateTime firstDate{}, lastSyncDate{};
  uint8_t nameLength = 0, passwordLength = 0;
  ByteView name, password;
};

// 0x12: 0x20 {ROM version 4, second value 4, 1 unread, product-id length 1,
// product id}; optional 0x21 of exactly 12 bytes {protocol major 2, minor 2,
// compatibility major 2, minor 2, maximum record size 4}.
class CReadSysInfoReply : public CSyncResponse {
 public:
  CReadSysInfoReply() : CSyncResponse(kReadSysInfo) {}
  int32_t Parse() override;

  uint32_t romVersion = 0, systemValue = 0;
  uint8_t productIdLength = 0;
  ByteView productId;
  bool hasCompat = false;
  uint16_t protocolMajor = 0, protocolMinor = 0, compatMajor = 0, compatMinor = 0;
  uint32_t maxRecordSize = 0;
};

// 0x13: 0x20 {date 8}.
class CGetSysDateTimeReply : public CSyncResponse {
 public:
  CGetSysDateTimeReply() : CSyncResponse(kGetSysDateTime) {}
  int32_t Parse() override;

  HandheldDateTime date{};
};

// 0x15: 0x20 {4 unread, record size 1, card 1, version 2, creation date 8,
// three values 4 each, card-name length 1, maker-name length 1, card name,
// maker name}; optional 0x21 {ROM count 2, RAM count 2}.
class CReadStorageInfoReply : public CSyncResponse {
 public:
  CReadStorageInfoReply() : CSyncResponse(kReadStorageInfo) {}
  int32_t Parse() override;

  uint8_t recordSize = 0, card = 0;
  uint16_t version = 0;
  HandheldDateTime creationDate{};
  uint32_t values[3] = {};
  uint8_t cardNameLength = 0, makerNameLength = 0;
  ByteView cardName, makerName;  // empty unless taken
  bool hasCounts = false;
  uint16_t romCount = 0xFFFF, ramCount = 0xFFFF;
};

// 0x16: 0x20 {last index 2, flags 1, entry count 1, entries}; each entry
// {size 1, misc flags 1, attributes 2, type 4, creator 4, version 2,
// modification number 4, three dates 8 each, index 2, name}.
class CReadDBListReply : public CSyncResponse {
 public:
  struct Entry {
    uint8_t miscFlags = 0;
    uint16_t attributes = 0;
    uint32_t type = 0, creator = 0;
    uint16_t version = 0;
    uint32_t modificationNumber = 0;
    HandheldDateTime creationDate{}, modificationDate{}, backupDate{};
    uint16_t index = 0;
    ByteView name;  // at most 32 bytes
  };
  static constexpr uint32_t kEntryFixed = 44;

  CReadDBListReply() : CSyncResponse(kReadDBList) {}
  int32_t Parse() override;
  bool More() const { return (flags & 0x80) != 0; }

  uint16_t lastIndex = 0;
  uint8_t flags = 0, count = 0;
  // An entry too small for its fixed fields, or not inside the argument, ends the list.
  std::vector<Entry> entries;
};

// 0x17, 0x18: 0x20 {handle 1}.
class CHandleReply : public CSyncResponse {
 public:
  explicit CHandleReply(uint8_t id) : CSyncResponse(id) {}
  int32_t Parse() override;

  uint8_t handle = 0;
};

// 0x1B, 0x1D: 0x20 {block size 2, block data}.
class CReadBlockReply : public CSyncResponse {
 public:
  explicit CReadBlockReply(uint8_t id) : CSyncResponse(id) {}
  int32_t Parse() override;
  // Nothing when the block size is 0 or the argument holds only the size.
  ByteView BlockData() const;

  uint16_t blockSize = 0;

 private:
  ByteView data_;
};

// Record and resource reads: their third operation gives the data.
class CRecordDataReply : public CSyncResponse {
 public:
  using CSyncResponse::CSyncResponse;
  // Nothing when the size field is 0 or the argument holds only its 10 fixed bytes.
  virtual ByteView RecordData() const;

 protected:
  uint16_t sizeField_ = 0;
  ByteView data_;
};

// 0x1F, 0x20, 0x32, 0x33: 0x20 {record id 4, index 2, record size 2,
// attributes 1, category 1, data}.
class CRecordReply : public CRecordDataReply {
 public:
  explicit CRecordReply(uint8_t id) : CRecordDataReply(id) {}
  int32_t Parse() override;

  uint32_t recordId = 0;
  uint16_t index = 0, recordSize = 0;
  uint8_t attributes = 0, category = 0;
};

// 0x23: 0x20 {resource type 4, resource id 2, index 2, size 2, data}.
class CResourceReply : public CRecordDataReply {
 public:
  CResourceReply() : CRecordDataReply(kReadResource) {}
  int32_t Parse() override;

  uint32_t type = 0;
  uint16_t id = 0, index = 0, size = 0;
};

// 0x21: 0x20 {record id 4}.
class CWriteRecordReply : public CSyncResponse {
 public:
  CWriteRecordReply() : CSyncResponse(kWriteRecord) {}
  int32_t Parse() override;

  uint32_t recordId = 0;
};

// 0x28, older form: 0x20 {action 2, result code 2, result size 2, data}.
class CCallApplicationReply : public CSyncResponse {
 public:
  CCallApplicationReply() : CSyncResponse(kCallApplication) {}
  int32_t Parse() override;
  // Nothing when the size is 0 or disagrees with the argument's length.
  ByteView ResultData() const;

  uint16_t actionCode = 0, resultCode = 0, resultSize = 0;

 private:
  ByteView data_;
};

// 0x28, newer form: 0x21 {result code 4, result size 4, 8 unread, data}.
class CCallRemoteModuleReply : public CSyncResponse {
 public:
  CCallRemoteModuleReply() : CSyncResponse(kCallApplication) {}
  int32_t Parse() override;

  uint32_t resultCode = 0, resultSize = 0;
  ByteView data;  // at most resultSize bytes
};

// 0x2B: 0x20 {record count 2}.
class CRecordCountReply : public CSyncResponse {
 public:
  CRecordCountReply() : CSyncResponse(kReadOpenDBInfo) {}
  int32_t Parse() override;

  uint16_t count = 0;
};

// 0x31: 0x20 {id count 2, ids 4 each, kept big-endian}.
class CRecordIdListReply : public CSyncResponse {
 public:
  CRecordIdListReply() : CSyncResponse(kReadRecordIdList) {}
  int32_t Parse() override;
  // The ids present (at most the count); nothing when the count is 0.
  ByteView Ids(uint32_t* idCount) const;

  uint16_t count = 0;

 private:
  ByteView ids_;
};

// 0x34: 0x20 {version 2, size on the handheld 2, bytes returned 2, data}.
class CAppPreferenceReply : public CSyncResponse {
 public:
  CAppPreferenceReply() : CSyncResponse(kReadAppPreference) {}
  int32_t Parse() override;

  uint16_t version = 0, handheldSize = 0, bytesReturned = 0;
  ByteView data;  // at most bytesReturned bytes
};

// 0x36: 0x20 {Ferrylink setting 1, 17 unread, host-name length 2, address
// length 2, subnet-mask length 2, the three strings}.
class CNetSyncInfoReply : public CSyncResponse {
 public:
  CNetSyncInfoReply() : CSyncResponse(kReadNetSyncInfo) {}
  int32_t Parse() override;

  uint8_t ferrylink = 0;
  ByteView hostName, address, subnetMask;
};

// 0x38: 0x20 {feature value 4}.
class CFeatureReply : public CSyncResponse {
 public:
  CFeatureReply() : CSyncResponse(kReadFeature) {}
  int32_t Parse() override;

  uint32_t value = 0;
};

// 0x39: optional 0x20 {card 1, 1 unread, database id A 4, database id B 4, 1
// unread, misc flags 1, attributes 2, type 4, creator 4, version 2,
// modification number 4, three dates 8 each, index 2, name}; optional 0x21
// {six values 4 each}. Neither is expected.
class CFindDbReply : public CSyncResponse {
 public:
  static constexpr uint32_t kInfoFixed = 54;

  CFindDbReply() : CSyncResponse(kFindDB) {}
  int32_t Parse() override;

  bool hasInfo = false;
  uint8_t card = 0, miscFlags = 0;
  uint32_t databaseIdA = 0, databaseIdB = 0;
  uint16_t attributes = 0;
  uint32_t type = 0, creator = 0;
  uint16_t version = 0;
  uint32_t modificationNumber = 0;
  HandheldDateTime creationDate{}, modificationDate{}, backupDate{};
  uint16_t index = 0;
  ByteView name;
  bool hasValues = false;
  uint32_t values[6] = {};
};

}  // namespace dbrelay
