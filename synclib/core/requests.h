// Every request form the library sends. Each keeps the values of its argument
// and writes them, big-endian, into the packet; the forms marked "built at
// construction" build their packet in the constructor and keep the status for
// Build. A null data pointer sends no data. Lengths are in bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "synclib/core/command_ids.h"
#include "synclib/core/handheld_date.h"
#include "synclib/core/sync_request.h"

namespace dbrelay {

inline constexpr uint32_t kNameRoom = 32;  // the handheld's name field, with the NUL

// Data the caller owns for the length of the call.
struct DataRef {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  DataRef() = default;
  DataRef(const void* d, uint32_t s) : data(static_cast<const uint8_t*>(d)), size(d ? s : 0) {}
};

// A name kept in the request, at most 31 characters.
class RequestName {
 public:
  explicit RequestName(const char* name) {
    length_ = static_cast<uint32_t>(name ? strnlen(name, kNameRoom - 1) : 0);
    if (length_ != 0) std::memcpy(text_, name, length_);
  }
  uint32_t Length() const { return length_; }
  void WriteWithNul(PacketWriter& out) const { out.Bytes(text_, length_).U8(0); }

 private:
  char text_[kNameRoom] = {};
  uint32_t length_;
};

// ReadUserInfo, GetSysDateTime, ResetSystem, OpenConduit; ReadNetSyncInfo
// (built at construction).
class CNoArgumentRequest : public CSyncRequest {
 public:
  explicit CNoArgumentRequest(uint8_t id) : CSyncRequest(id, 0) {
    if (id == kReadNetSyncInfo) BuildAtConstruction();
  }
};

// 0x20 {handle}: ReadNextModifiedRec, CleanUpDatabase, ResetSyncFlags,
// ReadOpenDBInfo; ResetRecordIndex (built at construction).
class CHandleRequest : public CSyncRequest {
 public:
  CHandleRequest(uint8_t id, uint8_t handle) : CSyncRequest(id, 0x20), handle_(handle) {
    if (id == kResetRecordIndex) BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 1; }
  void WriteArgument(PacketWriter& out) const override { out.U8(handle_); }

 private:
  uint8_t handle_;
};

// 0x11: 0x20 {user id 4, viewer id 4, last-sync PC id 4, last-sync date 8,
// modify flags 0xFF, name length with NUL 1, name, NUL}.
class CWriteUserInfoRequest : public CSyncRequest {
 public:
  CWriteUserInfoRequest(uint32_t userId, uint32_t viewerId, uint32_t pcId,
                        const HandheldDateTime& lastSync, const char* name, uint32_t nameLength)
      : CSyncRequest(kWriteUserInfo, 0x20),
        userId_(userId),
        viewerId_(viewerId),
        pcId_(pcId),
        lastSync_(lastSync),
        name_(name),
        nameLength_(nameLength) {}

 protected:
  uint64_t ArgumentLength() const override { return 22 + uint64_t{nameLength_} + 1; }
  void WriteArgument(PacketWriter& out) const override;

 private:
  uint32_t userId_, viewerId_, pcId_;
  HandheldDateTime lastSync_;
  const char* name_;
  uint32_t nameLength_;  // without the NUL
};

// 0x12: 0x20 {1 2, 2 2}, the desktop's protocol version 1.2; built at construction.
class CReadSysInfoRequest : public CSyncRequest {
 public:
  CReadSysInfoRequest() : CSyncRequest(kReadSysInfo, 0x20) { BuildAtConstruction(); }

 protected:
  uint64_t ArgumentLength() const override { return 4; }
  void WriteArgument(PacketWriter& out) const override { out.U16(1).U16(2); }
};

// 0x14: 0x20 {date 8}.
class CSetSysDateTimeRequest : public CSyncRequest {
 public:
  explicit CSetSysDateTimeRequest(const HandheldDateTime& date)
      : CSyncRequest(kSetSysDateTime, 0x20), date_(date) {}

 protected:
  uint64_t ArgumentLength() const override { return kHandheldDateSize; }
  void WriteArgument(PacketWriter& out) const override;

 private:
  HandheldDateTime date_;
};

// 0x15: 0x20 {card 1, 0 1}.
class CReadStorageInfoRequest : public CSyncRequest {
 public:
  explicit CReadStorageInfoRequest(uint8_t card)
      : CSyncRequest(kReadStorageInfo, 0x20), card_(card) {}

 protected:
  uint64_t ArgumentLength() const override { return 2; }
  void WriteArgument(PacketWriter& out) const override { out.U8(card_); }

 private:
  uint8_t card_;
};

// 0x28, older form: 0xA0 {creator 4, action 2, data size 2, data}.
class CCallApplicationRequest : public CSyncRequest {
 public:
  CCallApplicationRequest(uint32_t creator, uint16_t action, DataRef data)
      : CSyncRequest(kCallApplication, 0xA0), creator_(creator), action_(action), data_(data) {}

 protected:
  uint64_t ArgumentLength() const override { return 8 + uint64_t{data_.size}; }
  void WriteArgument(PacketWriter& out) const override {
    out.U32(creator_)
        .U16(action_)
        .U16(static_cast<uint16_t>(data_.size))
        .Bytes(data_.data, data_.size);
  }

 private:
  uint32_t creator_;
  uint16_t action_;
  DataRef data_;
};

// 0x28, newer form: 0xA1 {creator 4, type 4, action 2, parameter size 4, 8
// zero bytes, parameters}; built at construction.
class CCallRemoteModuleRequest : public CSyncRequest {
 public:
  CCallRemoteModuleRequest(uint32_t creator, uint32_t type, uint16_t action, DataRef parameters)
      : CSyncRequest(kCallApplication, 0xA1),
        creator_(creator),
        type_(type),
        action_(action),
        parameters_(parameters) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 22 + uint64_t{parameters_.size}; }
  void WriteArgument(PacketWriter& out) const override {
    out.U32(creator_).U32(type_).U16(action_).U32(parameters_.size).Skip(8);
    out.Bytes(parameters_.data, parameters_.size);
  }

 private:
  uint32_t creator_, type_;
  uint16_t action_;
  DataRef parameters_;
};

// 0x2A: 0xA0 {text}; the length field counts a trailing zero byte only for
// handhelds above OS major 2, but the packet always ends in one.
class CAddSyncLogEntryRequest : public CSyncRequest {
 public:
  CAddSyncLogEntryRequest(const char* text, uint32_t length, bool countTrailingZero)
      : CSyncRequest(kAddSyncLogEntry, 0xA0),
        text_(text),
        length_(length),
        countZero_(countTrailingZero) {}

 protected:
  uint64_t ArgumentLength() const override { return uint64_t{length_} + (countZero_ ? 1 : 0); }
  uint64_t ArgumentBytes() const override { return uint64_t{length_} + 1; }
  void WriteArgument(PacketWriter& out) const override { out.Bytes(text_, length_); }

 private:
  const char* text_;
  uint32_t length_;
  bool countZero_;
};

// 0x2F: 0x20 {status 2}.
class CEndOfSyncRequest : public CSyncRequest {
 public:
  explicit CEndOfSyncRequest(uint16_t status) : CSyncRequest(kEndOfSync, 0x20), status_(status) {}

 protected:
  uint64_t ArgumentLength() const override { return 2; }
  void WriteArgument(PacketWriter& out) const override { out.U16(status_); }

 private:
  uint16_t status_;
};

// 0x37: 0xA0 {modify flags 1, Ferrylink setting 1, 16 zero bytes, host-name
// length 2, address length 2, subnet-mask length 2, the present strings with
// their NULs}; built at construction. A string not flagged is absent; a
// flagged empty one still travels as its NUL.
class CWriteNetSyncInfoRequest : public CSyncRequest {
 public:
  struct Text {
    const char* text = nullptr;
    uint32_t length = 0;  // without the NUL
    bool present = false;
    uint32_t Sent() const { return present ? length + 1 : 0; }
  };
  CWriteNetSyncInfoRequest(uint8_t modifyFlags, uint8_t ferrylink, Text host, Text address,
                           Text mask)
      : CSyncRequest(kWriteNetSyncInfo, 0xA0),
        flags_(modifyFlags),
        ferrylink_(ferrylink),
        host_(host),
        address_(address),
        mask_(mask) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override {
    return 24 + uint64_t{host_.Sent()} + address_.Sent() + mask_.Sent();
  }
  void WriteArgument(PacketWriter& out) const override;

 private:
  uint8_t flags_, ferrylink_;
  Text host_, address_, mask_;
};

// 0x38: 0x20 {creator 4, number 2}; built at construction.
class CReadFeatureRequest : public CSyncRequest {
 public:
  CReadFeatureRequest(uint32_t creator, uint16_t number)
      : CSyncRequest(kReadFeature, 0x20), creator_(creator), number_(number) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 6; }
  void WriteArgument(PacketWriter& out) const override { out.U32(creator_).U16(number_); }

 private:
  uint32_t creator_;
  uint16_t number_;
};

}  // namespace dbrelay
