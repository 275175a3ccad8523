// What the mail provider hands out and takes in. Every text is Windows-1252,
// as the handheld holds it; bodies have CR LF line ends; header texts are
// unfolded. Each text is cut to its limit below, so that callers copying into
// fixed fields never meet an unbounded text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mailsys {

inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxAddressBytes = 255;
inline constexpr size_t kMaxSubjectBytes = 256;
inline constexpr size_t kMaxBodyBytes = 65535;
inline constexpr size_t kMaxConversationIdBytes = 255;
inline constexpr size_t kMaxIdBytes = 511;
// A message file larger than this is not read.
inline constexpr size_t kMaxMessageFileBytes = size_t{32} << 20;

enum class RecipientKind { kOriginator = 0, kTo = 1, kCc = 2, kBcc = 3 };

struct Address {
  std::string name;
  std::string address;
};

struct Recipient {
  RecipientKind kind = RecipientKind::kTo;
  std::string name;
  std::string address;
};

enum class Priority { kHigh = 0, kNormal = 1, kLow = 2 };

struct Attachment {
  std::string fileName;  // cleaned: no separators, no ".."
  std::string mimeType;
  std::string path;  // our private copy; empty when the read made none
};

struct MailMessage {
  std::string id;  // the Maildir unique name, stable across flag changes
  std::string subject;
  Address from;
  std::vector<Recipient> recipients;
  int64_t date = 0;  // from the message's own Date:, 0 when it has none
  bool unread = true;
  bool receiptRequested = false;
  Priority priority = Priority::kNormal;
  std::string conversationId;
  std::string body;
  std::vector<Attachment> attachments;
};

struct OutgoingMail {
  std::string subject;
  std::vector<Recipient> recipients;  // kTo, kCc, kBcc; others are ignored
  std::string body;
  int64_t date = 0;  // 0: now
  bool receiptRequested = false;
  Priority priority = Priority::kNormal;
  std::string conversationId;
};

}  // namespace mailsys
