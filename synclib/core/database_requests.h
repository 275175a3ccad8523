// Request forms of the database, record, resource, block and preference
// operations (see requests.h for the conventions).
#pragma once

#include <cstdint>

#include "synclib/core/requests.h"

namespace dbrelay {

inline constexpr uint8_t kListRam = 0x80;
inline constexpr uint8_t kListRom = 0x40;
inline constexpr uint8_t kListMany = 0x20;

// 0x16: 0x20 {flags 1, card 1, start index 2}.
class CReadDBListRequest : public CSyncRequest {
 public:
  CReadDBListRequest(uint8_t card, uint16_t start, bool ram, bool many)
      : CSyncRequest(kReadDBList, 0x20),
        flags_(static_cast<uint8_t>((ram ? kListRam : kListRom) | (many ? kListMany : 0))),
        card_(card),
        start_(start) {}

 protected:
  uint64_t ArgumentLength() const override { return 4; }
  void WriteArgument(PacketWriter& out) const override { out.U8(flags_).U8(card_).U16(start_); }

 private:
  uint8_t flags_, card_;
  uint16_t start_;
};

// 0x17: 0x20 {card 1, open mode 1, name, NUL}.
class COpenDBRequest : public CSyncRequest {
 public:
  COpenDBRequest(const char* name, uint8_t card, uint8_t mode)
      : CSyncRequest(kOpenDB, 0x20), card_(card), mode_(mode), name_(name) {}

 protected:
  uint64_t ArgumentLength() const override { return name_.Length() + 3; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(card_).U8(mode_);
    name_.WriteWithNul(out);
  }

 private:
  uint8_t card_, mode_;
  RequestName name_;
};

// 0x18: 0x20 {creator 4, type 4, card 1, 0 1, flags 2, version 2, name, NUL}.
class CCreateDBRequest : public CSyncRequest {
 public:
  CCreateDBRequest(uint32_t creator, uint32_t type, uint8_t card, uint16_t flags, uint16_t version,
                   const char* name)
      : CSyncRequest(kCreateDB, 0x20),
        creator_(creator),
        type_(type),
        card_(card),
        flags_(flags),
        version_(version),
        name_(name) {}

 protected:
  uint64_t ArgumentLength() const override { return name_.Length() + 15; }
  void WriteArgument(PacketWriter& out) const override {
    out.U32(creator_).U32(type_).U8(card_).U8(0).U16(flags_).U16(version_);
    name_.WriteWithNul(out);
  }

 private:
  uint32_t creator_, type_;
  uint8_t card_;
  uint16_t flags_, version_;
  RequestName name_;
};

// 0x19: 0x20 {handle 1}, or 0x22 {handle 1, option 1} for an option other
// than 0; built at construction.
class CCloseDBRequest : public CSyncRequest {
 public:
  CCloseDBRequest(uint8_t handle, uint8_t option)
      : CSyncRequest(kCloseDB, option != 0 ? 0x22 : 0x20), handle_(handle), option_(option) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return option_ != 0 ? 2 : 1; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_);
    if (option_ != 0) out.U8(option_);
  }

 private:
  uint8_t handle_, option_;
};

// 0x1A: 0x20 {card 1, 0 1, name, NUL}.
class CDeleteDBRequest : public CSyncRequest {
 public:
  CDeleteDBRequest(const char* name, uint8_t card)
      : CSyncRequest(kDeleteDB, 0x20), card_(card), name_(name) {}

 protected:
  uint64_t ArgumentLength() const override { return name_.Length() + 3; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(card_).U8(0);
    name_.WriteWithNul(out);
  }

 private:
  uint8_t card_;
  RequestName name_;
};

// 0x1B, 0x1D: 0x20 {handle 1, 0 1, offset 2 = 0, bytes wanted 2}.
class CReadBlockRequest : public CSyncRequest {
 public:
  CReadBlockRequest(uint8_t id, uint8_t handle, uint16_t wanted)
      : CSyncRequest(id, 0x20), handle_(handle), wanted_(wanted) {}

 protected:
  uint64_t ArgumentLength() const override { return 6; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(0).U16(0).U16(wanted_);
  }

 private:
  uint8_t handle_;
  uint16_t wanted_;
};

// 0x1C, 0x1E: 0xA0 {handle 1, 0 1, data size 2, data}.
class CWriteBlockRequest : public CSyncRequest {
 public:
  CWriteBlockRequest(uint8_t id, uint8_t handle, DataRef data)
      : CSyncRequest(id, 0xA0), handle_(handle), data_(data) {}

 protected:
  uint64_t ArgumentLength() const override { return 4 + uint64_t{data_.size}; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(0).U16(static_cast<uint16_t>(data_.size)).Bytes(data_.data, data_.size);
  }

 private:
  uint8_t handle_;
  DataRef data_;
};

// 0x20 by id: 0x20 {handle 1, 0 1, record id 4, offset 2 = 0, bytes wanted 2}.
class CReadRecordByIdRequest : public CSyncRequest {
 public:
  CReadRecordByIdRequest(uint8_t handle, uint32_t recordId, uint16_t wanted)
      : CSyncRequest(kReadRecord, 0x20), handle_(handle), recordId_(recordId), wanted_(wanted) {}

 protected:
  uint64_t ArgumentLength() const override { return 10; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(0).U32(recordId_).U16(0).U16(wanted_);
  }

 private:
  uint8_t handle_;
  uint32_t recordId_;
  uint16_t wanted_;
};

// 0x20 by index: 0x21 and 0x23: 0x20, each {handle 1, 0 1, index 2,
// offset 2 = 0, bytes wanted 2}.
class CReadByIndexRequest : public CSyncRequest {
 public:
  CReadByIndexRequest(uint8_t id, uint8_t argumentId, uint8_t handle, uint16_t index,
                      uint16_t wanted)
      : CSyncRequest(id, argumentId), handle_(handle), index_(index), wanted_(wanted) {}

 protected:
  uint64_t ArgumentLength() const override { return 8; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(0).U16(index_).U16(0).U16(wanted_);
  }

 private:
  uint8_t handle_;
  uint16_t index_, wanted_;
};

// 0x32, 0x33: 0x20 {handle 1, category 1}; built at construction.
class CReadNextInCategoryRequest : public CSyncRequest {
 public:
  CReadNextInCategoryRequest(uint8_t id, uint8_t handle, uint8_t category)
      : CSyncRequest(id, 0x20), handle_(handle), category_(category) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 2; }
  void WriteArgument(PacketWriter& out) const override { out.U8(handle_).U8(category_); }

 private:
  uint8_t handle_, category_;
};

// 0x21: 0xA0 {handle 1, flags 1 = 0x80, record id 4, attributes 1, category 1, data}.
class CWriteRecordRequest : public CSyncRequest {
 public:
  CWriteRecordRequest(uint8_t handle, uint32_t recordId, uint8_t attributes, uint8_t category,
                      DataRef data)
      : CSyncRequest(kWriteRecord, 0xA0),
        handle_(handle),
        recordId_(recordId),
        attributes_(attributes),
        category_(category),
        data_(data) {}

 protected:
  uint64_t ArgumentLength() const override { return 8 + uint64_t{data_.size}; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(0x80).U32(recordId_).U8(attributes_).U8(category_);
    out.Bytes(data_.data, data_.size);
  }

 private:
  uint8_t handle_;
  uint32_t recordId_;
  uint8_t attributes_, category_;
  DataRef data_;
};

inline constexpr uint8_t kDeleteAll = 0x80;
inline constexpr uint8_t kDeleteCategory = 0x40;

// 0x22: 0x20 {handle 1, flags 1, value 4}: flags 0 the record whose id is the
// value, 0x80 all records, 0x40 all records of the category in the value.
class CDeleteRecordRequest : public CSyncRequest {
 public:
  CDeleteRecordRequest(uint8_t handle, uint8_t flags, uint32_t value)
      : CSyncRequest(kDeleteRecord, 0x20), handle_(handle), flags_(flags), value_(value) {}

 protected:
  uint64_t ArgumentLength() const override { return 6; }
  void WriteArgument(PacketWriter& out) const override { out.U8(handle_).U8(flags_).U32(value_); }

 private:
  uint8_t handle_, flags_;
  uint32_t value_;
};

// 0x24: 0xA0 {handle 1, 0 1, resource type 4, resource id 2, data size 2, data}.
class CWriteResourceRequest : public CSyncRequest {
 public:
  CWriteResourceRequest(uint8_t handle, uint32_t type, uint16_t id, DataRef data)
      : CSyncRequest(kWriteResource, 0xA0), handle_(handle), type_(type), id_(id), data_(data) {}

 protected:
  uint64_t ArgumentLength() const override { return 10 + uint64_t{data_.size}; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(0).U32(type_).U16(id_).U16(static_cast<uint16_t>(data_.size));
    out.Bytes(data_.data, data_.size);
  }

 private:
  uint8_t handle_;
  uint32_t type_;
  uint16_t id_;
  DataRef data_;
};

// 0x25: 0x20 {handle 1, 0 1, resource type 4, resource id 2}; all resources:
// 0x20 {handle 1, 0x80 1, six zero bytes}.
class CDeleteResourceRequest : public CSyncRequest {
 public:
  CDeleteResourceRequest(uint8_t handle, uint32_t type, uint16_t id)
      : CSyncRequest(kDeleteResource, 0x20), handle_(handle), type_(type), id_(id) {}
  explicit CDeleteResourceRequest(uint8_t handle)
      : CSyncRequest(kDeleteResource, 0x20), handle_(handle), all_(true) {}

 protected:
  uint64_t ArgumentLength() const override { return 8; }
  void WriteArgument(PacketWriter& out) const override {
    if (all_) {
      out.U8(handle_).U8(kDeleteAll);
    } else {
      out.U8(handle_).U8(0).U32(type_).U16(id_);
    }
  }

 private:
  uint8_t handle_;
  uint32_t type_ = 0;
  uint16_t id_ = 0;
  bool all_ = false;
};

// 0x2C: 0x20 {handle 1, from 1, to 1, 0 1}.
class CMoveCategoryRequest : public CSyncRequest {
 public:
  CMoveCategoryRequest(uint8_t handle, uint8_t from, uint8_t to)
      : CSyncRequest(kMoveCategory, 0x20), handle_(handle), from_(from), to_(to) {}

 protected:
  uint64_t ArgumentLength() const override { return 4; }
  void WriteArgument(PacketWriter& out) const override { out.U8(handle_).U8(from_).U8(to_); }

 private:
  uint8_t handle_, from_, to_;
};

// 0x31: 0x20 {handle 1, flags 1 = 0x80 when the start is 0, start 2, ids wanted 2}.
class CReadRecordIdListRequest : public CSyncRequest {
 public:
  CReadRecordIdListRequest(uint8_t handle, uint16_t start, uint16_t wanted)
      : CSyncRequest(kReadRecordIdList, 0x20), handle_(handle), start_(start), wanted_(wanted) {}

 protected:
  uint64_t ArgumentLength() const override { return 6; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(handle_).U8(start_ == 0 ? 0x80 : 0).U16(start_).U16(wanted_);
  }

 private:
  uint8_t handle_;
  uint16_t start_, wanted_;
};

inline constexpr uint8_t kBackedUpPreferences = 0x80;

// 0x34: 0x20 {creator 4, preference id 2, bytes wanted 2, flags 1, 0 1};
// built at construction.
class CReadAppPreferenceRequest : public CSyncRequest {
 public:
  CReadAppPreferenceRequest(uint32_t creator, uint16_t id, uint16_t wanted, bool backedUp)
      : CSyncRequest(kReadAppPreference, 0x20),
        creator_(creator),
        id_(id),
        wanted_(wanted),
        backedUp_(backedUp) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 10; }
  void WriteArgument(PacketWriter& out) const override {
    out.U32(creator_).U16(id_).U16(wanted_).U8(backedUp_ ? kBackedUpPreferences : 0);
  }

 private:
  uint32_t creator_;
  uint16_t id_, wanted_;
  bool backedUp_;
};

// 0x35: 0xA0 {creator 4, preference id 2, version 2, data size 2, flags 1, 0 1,
// data}; built at construction.
class CWriteAppPreferenceRequest : public CSyncRequest {
 public:
  CWriteAppPreferenceRequest(uint32_t creator, uint16_t id, uint16_t version, bool backedUp,
                             DataRef data)
      : CSyncRequest(kWriteAppPreference, 0xA0),
        creator_(creator),
        id_(id),
        version_(version),
        backedUp_(backedUp),
        data_(data) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 12 + uint64_t{data_.size}; }
  void WriteArgument(PacketWriter& out) const override {
    out.U32(creator_).U16(id_).U16(version_).U16(static_cast<uint16_t>(data_.size));
    out.U8(backedUp_ ? kBackedUpPreferences : 0).U8(0).Bytes(data_.data, data_.size);
  }

 private:
  uint32_t creator_;
  uint16_t id_, version_;
  bool backedUp_;
  DataRef data_;
};

// 0x39 by name: 0x20 {option flags 1, card 1, name, NUL}; built at construction.
class CFindDbByNameRequest : public CSyncRequest {
 public:
  CFindDbByNameRequest(uint8_t options, uint8_t card, const char* name)
      : CSyncRequest(kFindDB, 0x20), options_(options), card_(card), name_(name) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return name_.Length() + 3; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(options_).U8(card_);
    name_.WriteWithNul(out);
  }

 private:
  uint8_t options_, card_;
  RequestName name_;
};

// 0x39 by open database: 0x21 {option flags 1, handle 1}; built at construction.
class CFindDbByHandleRequest : public CSyncRequest {
 public:
  CFindDbByHandleRequest(uint8_t options, uint8_t handle)
      : CSyncRequest(kFindDB, 0x21), options_(options), handle_(handle) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 2; }
  void WriteArgument(PacketWriter& out) const override { out.U8(options_).U8(handle_); }

 private:
  uint8_t options_, handle_;
};

// 0x39 by type and creator: 0x22 {option flags 1, search flags 1, type 4,
// creator 4}; built at construction.
class CFindDbByTypeCreatorRequest : public CSyncRequest {
 public:
  CFindDbByTypeCreatorRequest(uint8_t options, uint8_t search, uint32_t type, uint32_t creator)
      : CSyncRequest(kFindDB, 0x22),
        options_(options),
        search_(search),
        type_(type),
        creator_(creator) {
    BuildAtConstruction();
  }

 protected:
  uint64_t ArgumentLength() const override { return 10; }
  void WriteArgument(PacketWriter& out) const override {
    out.U8(options_).U8(search_).U32(type_).U32(creator_);
  }

 private:
  uint8_t options_, search_;
  uint32_t type_, creator_;
};

}  // namespace dbrelay
