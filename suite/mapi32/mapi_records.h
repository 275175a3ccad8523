// The simple-MAPI shape that Mapi32.so exports and the thunk library
// answers: records, flags, results and the functions' types. Records keep
// their published field order and 32-bit fields, packed, with native
// pointers; the sizes below are the published ones plus 4 per pointer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
// Packed, entryId starts at 28 and the record takes 36 bytes; natural alignment would move it to
// 32 and grow the record to 40. Arrays of recipients are stepped by 36.
struct MapiRecipDesc {
  uint32_t reserved;
  uint32_t recipClass;  // 0 originator, 1 to, 2 cc, 3 bcc
  char* name;
  char* address;
  uint32_t entryIdSize;
  void* entryId;
};

// Three 32-bit fields come first, so pathName sits at 12 and none of the pointers is 8-byte
// aligned. Code working from raw offsets has to copy them out, not dereference in place.
struct MapiFileDesc {
  uint32_t reserved;
  uint32_t flags;
  uint32_t position;
  char* pathName;
  char* fileName;
  void* fileType;
};

// recipCount and fileCount give the lengths of recips and files; the originator is a single record
// outside that count.
struct MapiMessage {
  uint32_t reserved;
  char* subject;
  char* noteText;
  char* messageType;
  char* dateReceived;  // "YYYY/MM/DD HH:MM", local time
  char* conversationId;
  uint32_t flags;
  MapiRecipDesc* originator;
  uint32_t recipCount;
  MapiRecipDesc* recips;
  uint32_t fileCount;
  MapiFileDesc* files;
};
#pragma pack(pop)

// Three 32-bit fields and three 8-byte pointers make 36. A target with 4-byte pointers gives 24
// and stops the build here.
static_assert(sizeof(MapiRecipDesc) == 24 + 3 * 4);
// The size alone would not notice two pointers changing places; the offsets do.
static_assert(offsetof(MapiRecipDesc, name) == 8 && offsetof(MapiRecipDesc, address) == 16 &&
              offsetof(MapiRecipDesc, entryIdSize) == 24 && offsetof(MapiRecipDesc, entryId) == 28);
static_assert(sizeof(MapiFileDesc) == 24 + 3 * 4);
static_assert(offsetof(MapiFileDesc, pathName) == 12 && offsetof(MapiFileDesc, fileName) == 20 &&
              offsetof(MapiFileDesc, fileType) == 28);
// Four 32-bit fields take 16 bytes and eight pointers 64, so 80 in all.
static_assert(sizeof(MapiMessage) == 48 + 8 * 4);
static_assert(offsetof(MapiMessage, subject) == 4 && offsetof(MapiMessage, flags) == 44 &&
              offsetof(MapiMessage, originator) == 48 && offsetof(MapiMessage, recipCount) == 56 &&
              offsetof(MapiMessage, recips) == 60 && offsetof(MapiMessage, fileCount) == 68 &&
              offsetof(MapiMessage, files) == 72);

}  // extern "C"

namespace mapi {

inline constexpr uint32_t kOriginator = 0, kTo = 1, kCc = 2, kBcc = 3;

// Message flags.
inline constexpr uint32_t kUnread = 0x1, kReceiptRequested = 0x2;
// Call flags.
inline constexpr uint32_t kLogonNewSession = 0x2, kForceDownload = 0x1000;
// kEnvelopeOnly leaves out the files but still marks the message as read; kPeek leaves it unread
// and still hands out the files.
inline constexpr uint32_t kEnvelopeOnly = 0x40, kPeek = 0x80, kSuppressAttach = 0x800;
inline constexpr uint32_t kLongMsgId = 0x4000;
// Ids fit in 512 characters with kLongMsgId, in 64 without.
inline constexpr size_t kLongIdBuffer = 512, kShortIdBuffer = 64;

// Results.
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFailure = 2;
inline constexpr uint32_t kLoginFailure = 3;
inline constexpr uint32_t kInsufficientMemory = 5;
inline constexpr uint32_t kAttachmentWriteFailure = 13;
inline constexpr uint32_t kUnknownRecipient = 14;
// The ordinary end of a FindNext walk. An id too long for the caller's buffer is passed over and
// can end in this answer too.
inline constexpr uint32_t kNoMessages = 16;
inline constexpr uint32_t kInvalidMessage = 17;
inline constexpr uint32_t kInvalidSession = 19;
inline constexpr uint32_t kAmbiguousRecipient = 21;
// For a recipient list that cannot be used, such as a count with a null array or a count of 0. A
// name that finds nobody gives kUnknownRecipient instead.
inline constexpr uint32_t kInvalidRecips = 25;
inline constexpr uint32_t kNotSupported = 26;

using LogonFn = uint32_t (*)(uintptr_t uiParam, const char* profile, const char* password,
                             uint32_t flags, uint32_t reserved, uint32_t* session);
using LogoffFn = uint32_t (*)(uint32_t session, uintptr_t uiParam, uint32_t flags,
                              uint32_t reserved);
using SendMailFn = uint32_t (*)(uint32_t session, uintptr_t uiParam, MapiMessage* message,
                                uint32_t flags, uint32_t reserved);
using FindNextFn = uint32_t (*)(uint32_t session, uintptr_t uiParam, const char* messageType,
                                const char* seedId, uint32_t flags, uint32_t reserved,
                                char* messageId);
using ReadMailFn = uint32_t (*)(uint32_t session, uintptr_t uiParam, const char* messageId,
                                uint32_t flags, uint32_t reserved, MapiMessage** message);
using DeleteMailFn = uint32_t (*)(uint32_t session, uintptr_t uiParam, const char* messageId,
                                  uint32_t flags, uint32_t reserved);
using ResolveNameFn = uint32_t (*)(uint32_t session, uintptr_t uiParam, const char* name,
                                   uint32_t flags, uint32_t reserved, MapiRecipDesc** recip);
using FreeBufferFn = uint32_t (*)(void* memory);

}  // namespace mapi
