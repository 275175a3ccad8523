// The VIM shape that vim32.so exports: records, numbers and the functions'
// types. Records with offsets given keep them byte for byte; the others keep
// their field order and 32-bit fields, packed, with native pointers.
// Results are 16-bit statuses, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
// Calls that name one message, item or entry take this by value and walks take it by pointer as
// their position, so its 8 bytes are part of both calling shapes.
struct VimRef {
  uint32_t word0;
  uint32_t word1;
};

// Header and enumeration calls take an array of these, and the count passed beside it is the only
// thing that tells where the array ends.
struct VimAttrDesc {
  uint32_t attribute;  // attribute or selector number
  // Counts bytes, not characters or elements: a VimRef value takes 8 and a VimRecipient 2316.
  uint32_t size;       // bytes of the value (of each value, for a batch)
  void* value;
};

// The fields follow each other without gaps: book starts at 8, name at 8 + 256 = 264, addressType
// at 264 + 1024 = 1288 and address at 1292, which ends the record at 2316. Changing one array's
// width moves all the fields after it.
struct VimRecipient {
  uint32_t entityType;  // 101
  uint32_t nameType;    // 55
  char book[256];
  char name[1024];
  // With the address after it this makes up 4 + 1024 = 1028 bytes, the same pair that kAddressPart
  // describes.
  uint32_t addressType;  // 55
  char address[1024];
};

// The three texts end at 68 + 256 + 256 = 580, and the reserved word then puts ref at 584.
// Dropping that word would move ref and break the assertion below.
struct VimItem {
  uint32_t itemClass;  // 62 text, 6 attached file
  char description[64];
  char name[256];
  char name2[256];
  uint32_t reserved;
  VimRef ref;
};

struct VimDateTime {
  uint32_t reserved;
  // For example 5 March 2024 is 2024 << 16 | 3 << 8 | 5, or 0x07E80305. The year is in the highest
  // bits, so packed dates compare in calendar order, with the "none" value after them all.
  uint32_t date;  // year << 16 | month << 8 | day; all bits set: none
  // For example 14:30:15 is 0x0E1E0F00; the lowest byte stays 0 in a real time, so it cannot equal
  // the value with all bits set.
  uint32_t time;  // hour << 24 | minute << 16 | second << 8
};

// Packing puts the pointer at offset 4, where it may not be aligned. Read it through the struct,
// and do not take the address of the member to use as an ordinary pointer to a pointer.
struct VimText {
  uint32_t length;
  const char* text;
};

// Each read copies at most size - 1 bytes and a NUL, sets returned to the
// count; a read with nothing left sets size to 0.
struct VimReadBuffer {
  // Goes both ways: the caller gives the room, and a 0 coming back ends the reading loop. One byte
  // of the room is for the NUL, so a 10-byte text read with size 5 needs at least three reads.
  uint32_t size;
  char* buffer;
  uint32_t returned;
  uint32_t reserved;
};
#pragma pack(pop)

// 4 + 4 + 8 = 16 holds only with 8-byte pointers, so a 32-bit build stops here instead of
// producing records of another shape.
static_assert(sizeof(VimRef) == 8 && sizeof(VimAttrDesc) == 16);
// The offsets are checked as well as the size, because two fields could change places and leave
// the total the same.
static_assert(sizeof(VimRecipient) == 2316 && offsetof(VimRecipient, book) == 8 &&
              offsetof(VimRecipient, name) == 264 && offsetof(VimRecipient, addressType) == 1288 &&
              offsetof(VimRecipient, address) == 1292);
static_assert(offsetof(VimItem, description) == 4 && offsetof(VimItem, name) == 68 &&
              offsetof(VimItem, name2) == 324 && offsetof(VimItem, ref) == 584 &&
              sizeof(VimItem) == 592);
// These sizes also prove that the packing is in force: with natural alignment on a 64-bit build
// they would be 12, 16 and 24.
static_assert(sizeof(VimDateTime) == 12 && sizeof(VimText) == 12 && sizeof(VimReadBuffer) == 20);

}  // extern "C"

namespace vim {

// Statuses.
inline constexpr uint16_t kSuccess = 0;
// Callers of the library receive these as plain numbers, so a new status needs a new number and
// the existing ones must stay as they are.
inline constexpr uint16_t kFailure = 1;
inline constexpr uint16_t kBadParameter = 2;
inline constexpr uint16_t kNotSupported = 3;
inline constexpr uint16_t kLogonFailure = 4;
inline constexpr uint16_t kNoSuchObject = 5;
inline constexpr uint16_t kNotFound = 6;
inline constexpr uint16_t kAmbiguous = 7;
inline constexpr uint16_t kNotInitialized = 8;

// Attributes and selectors.
inline constexpr uint32_t kAddressPart = 1;  // type word and 1024-byte address
inline constexpr uint32_t kConversationId = 15;
inline constexpr uint32_t kDateTime = 19;  // VimDateTime
inline constexpr uint32_t kDeliveryReceipt = 21;
inline constexpr uint32_t kSender = 34;           // VimRecipient
inline constexpr uint32_t kName = 53;             // a name text
// A larger number is more urgent, so priorities can be compared directly.
inline constexpr uint32_t kPriority = 71;         // 2 high, 1 normal, 0 low
inline constexpr uint32_t kRecipientRecord = 75;  // VimRecipient
inline constexpr uint32_t kReference = 76;        // VimRef
inline constexpr uint32_t kReadReceipt = 79;
inline constexpr uint32_t kSubject = 91;
// The value is two bytes wide, so reading it as a 32-bit number would take in two bytes that do
// not belong to it.
inline constexpr uint32_t kUnread = 103;  // 16-bit flag
inline constexpr uint32_t kCapabilityVersion = 106;

// Recipient classes and item classes.
inline constexpr uint32_t kClassTo = 97, kClassCc = 10, kClassBcc = 9;
inline constexpr uint32_t kItemText = 62, kItemFile = 6;
// kEntity is the number for entityType, while kNameType is the number for both nameType and
// addressType in a VimRecipient.
inline constexpr uint32_t kEntity = 101, kNameType = 55;

using Status = uint16_t;
using InitializeFn = Status (*)();
using TerminateFn = Status (*)();
using QueryCapabilityFn = Status (*)(uint32_t capability, uint32_t size, void* value);
using OpenSessionFn = Status (*)(const char* path, const char* name, const char* password,
                                 uint32_t version, uint32_t charset, uint32_t* session);
using GetDefaultSessionInfoFn = Status (*)(uint32_t pathSize, char* path, uint32_t nameSize,
                                           char* name);
using CloseSessionFn = Status (*)(uint32_t session);
using OpenMessageContainerFn = Status (*)(uint32_t session, const char* name, uint32_t* container);
using CloseMessageContainerFn = Status (*)(uint32_t container);
using EnumerateMessagesFn = Status (*)(uint32_t container, VimRef* position, int32_t direction,
                                       uint32_t attributeCount, VimAttrDesc* attributes,
                                       uint16_t* count, uint32_t filter, void* reserved1,
                                       void* reserved2, uint16_t* more);
using SetMessageCategoryFn = Status (*)(uint32_t container, VimRef message, const char* category);
using MarkMessageAsReadFn = Status (*)(uint32_t container, VimRef message);
using OpenMessageFn = Status (*)(uint32_t container, VimRef message, uint32_t reserved,
                                 uint32_t* handle);
using CloseMessageFn = Status (*)(uint32_t handle);
using GetMessageHeaderFn = Status (*)(uint32_t handle, uint32_t count, VimAttrDesc* attributes);
using EnumerateMessageItemsFn = Status (*)(uint32_t handle, VimRef* position, int32_t direction,
                                           uint16_t* count, VimItem* items, uint32_t filter,
                                           void* reserved, uint16_t* more);
using OpenMessageItemFn = Status (*)(uint32_t handle, VimRef item, const char* type,
                                     uint32_t charset, uint32_t* itemHandle);
using ReadMessageItemFn = Status (*)(uint32_t itemHandle, VimReadBuffer* buffer);
using CloseMessageItemFn = Status (*)(uint32_t itemHandle);
using EnumerateMessageRecipientsFn = Status (*)(uint32_t handle, uint32_t recipientClass,
                                                VimRef* position, int32_t direction,
                                                uint32_t attributeCount, VimAttrDesc* attributes,
                                                uint16_t* count, uint16_t* more);
using CreateMessageFn = Status (*)(uint32_t session, const char* type, uint32_t* handle);
using SetMessageHeaderFn = Status (*)(uint32_t handle, uint32_t selector, uint32_t size,
                                      const void* value);
using SetMessageRecipientFn = Status (*)(uint32_t handle, uint32_t recipientClass,
                                         const VimRecipient* recipient);
using SetMessageItemFn = Status (*)(uint32_t handle, uint32_t itemClass, const char* type,
                                    uint32_t reserved1, uint32_t reserved2, const VimText* text);
using SendMessageFn = Status (*)(uint32_t handle, void* reserved1, uint32_t reserved2);
using EnumerateAddressBooksFn = Status (*)(uint32_t session, VimRef* position, int32_t direction,
                                           uint32_t attributeCount, VimAttrDesc* attributes,
                                           uint16_t* count, uint16_t* more);
using OpenAddressBookFn = Status (*)(uint32_t session, const char* name, uint32_t* book);
using MatchAddressBookFn = Status (*)(uint32_t book, const char* type, uint32_t scope,
                                      uint32_t reserved, uint32_t attribute, const char* value,
                                      uint32_t flags, VimRef* entry, void* reserved2);
using GetABEntryAttributesFn = Status (*)(uint32_t book, VimRef entry, void* reserved,
                                          uint32_t count, VimAttrDesc* attributes);
using CloseAddressBookFn = Status (*)(uint32_t book);

}  // namespace vim
