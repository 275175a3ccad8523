// One mail message as the mail conduit keeps it between runs: where it is
// (on the handheld, read on either side), how to find it again in the desktop
// mail system and on the handheld, and its content. Texts are 8-bit as the
// mail system and the handheld hold them; body lines end in CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "conduits/mail/store/recipient.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

// What a read of the handheld record found.
inline constexpr uint8_t kMessageUnchanged = 0;
inline constexpr uint8_t kMessageModified = 2;
inline constexpr uint8_t kMessageDeleted = 4;

inline constexpr int32_t kPriorityHigh = 0;
inline constexpr int32_t kPriorityNormal = 1;
inline constexpr int32_t kPriorityLow = 2;

// Categories of a handheld mail record; 3 and 4 hold mail the user keeps.
inline constexpr int32_t kMailCategoryInbox = 0;
inline constexpr int32_t kMailCategoryOutbox = 1;
inline constexpr int32_t kMailCategoryDeleted = 2;

class CMessage {
 public:
  static constexpr std::string_view kClassName = "CMessage";
  static constexpr uint16_t kSchema = 1;

  CMessage() = default;
  CMessage(const CMessage&) = delete;
  CMessage& operator=(const CMessage&) = delete;

  // The message record of mail.dat, recipients included. A read starts from
  // the state, desktop reference and drop mark of a new message and keeps
  // the recipients read whole; false when the input ends or holds a count
  // that it cannot (the reader's Error() tells where).
  void Serialize(platform::ArchiveWriter& out) const;
  bool Serialize(platform::ArchiveReader& in);

  uint8_t recordState = kMessageUnchanged;  // not stored
  uint32_t recordId = 0;                    // 0: not on the handheld
  std::string desktopId;
  std::array<uint32_t, 2> desktopReference{};  // not stored
  int32_t category = kMailCategoryInbox;
  int32_t readOnDesktop = 0;
  int32_t readOnHandheld = 0;  // the read mark last exchanged with the handheld
  int32_t dropMark = 0;        // leaves the store at the save; not stored
  int32_t onHandheld = 0;
  int32_t date = 0;  // a time in seconds; 0 for none
  std::string subject;
  std::string senderName;
  std::string senderAddress;
  std::string body;
  int32_t priority = kPriorityNormal;
  int32_t confirmRead = 0;
  int32_t confirmDelivery = 0;
  int32_t signature = 0;
  int32_t truncated = 0;  // the handheld holds the body cut
  std::string conversationId;
  int32_t toCount = 0;
  int32_t ccCount = 0;
  int32_t bccCount = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  CRecipientMgr recipients;
};
