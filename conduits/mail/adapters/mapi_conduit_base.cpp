/*
 * Converts between the conduit's messages and MAPI structures, and holds the state that the
 * adapters built on it share. Outgoing, the structures point into strings kept here, valid from
 * BuildOutgoingMail to FreeOutgoingMail. Incoming, an adapter sets the read pointer, and
 * TakeReadMail then creates a message, fills it and frees the buffer. The date buffer serves both
 * directions: one method puts the text in it and another takes it out, so the two calls must
 * follow each other directly.
 */
#include "conduits/mail/adapters/mapi_conduit_base.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "conduits/mail/adapters/adapter_texts.h"
#include "conduits/mail/adapters/attachment_copies.h"
#include "conduits/mail/codec/filter.h"
#include "conduits/mail/codec/mail_codec.h"
#include "conduits/mail/store/message.h"
#include "conduits/mail/text/ansi_case.h"
#include "conduits/mail/text/mail_text.h"
#include "platform/text/format.h"

namespace {

constexpr size_t kNameLimit = 1024;
constexpr size_t kNoteLimit = size_t{1} << 20;
constexpr int32_t kSkippedRecipientType = 4;

std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t b = text.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const size_t e = text.find_last_not_of(blanks);
  return std::string(text.substr(b, e - b + 1));
}

// A pair encloses when the text starts with the quote and its last
// occurrence is the last character.
std::string Unquoted(std::string text, char quote) {
  if (text.size() >= 2 && text.front() == quote && text.rfind(quote) == text.size() - 1) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// Reads a number at a fixed place, stopping at the end of the text: from "2024/03/05 07:09",
// position 5 and length 2 give 3. A place beyond the end gives 0.
int Number(const char* text, size_t from, size_t count) {
  const size_t length = strnlen(text, kMapiDateBuffer);
  std::string digits;
  for (size_t i = from; i < from + count && i < length; ++i) digits += text[i];
  return std::atoi(digits.c_str());
}

}  // namespace

std::string OutsideText(const char* text, size_t limit) {
  // At most limit characters are looked at, so a text without an end mark is cut there. Null gives
  // an empty string.
  return text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
}

CMapiConduitBase::CMapiConduitBase(ConduitCallback callback, const ConduitRunInfo* info,
                                   HLANG languageLibrary)
    : CMailConduit(callback, info, languageLibrary) {
  // When memory runs out the codec stays null instead of the constructor throwing.
  codec_.reset(new (std::nothrow) CMailRecordCodec());
}

CMapiConduitBase::~CMapiConduitBase() {
  FreeOutgoingMail();
}

// The pointer is good until FreeOutgoingMail. A short string holds its characters inside itself,
// so texts_ must not move its elements as it grows.
char* CMapiConduitBase::Keep(std::string text) {
  texts_.push_back(std::move(text));
  return texts_.back().data();
}

void CMapiConduitBase::SetDateText(std::string_view text) {
  // One place is held back for the end mark.
  const size_t n = std::min(text.size(), kMapiDateBuffer - 1);
  std::memcpy(date_, text.data(), n);
  date_[n] = '\0';
}

std::string CMapiConduitBase::ResolvableName(std::string_view name) {
  std::string text = AnsiLower(name);
  const size_t ngw = text.find("ngw:");
  // The mark goes together with everything before it: "X:NGW:Ann" becomes "ann".
  if (ngw != std::string::npos) text.erase(0, ngw + 4);
  return text;
}

std::string CMapiConduitBase::CleanResolvedName(std::string_view name) {
  // Single quotes come off before double ones, one pair of each: '"Ann"' gives Ann, but "'Ann'"
  // keeps its single quotes.
  return Unquoted(Unquoted(Trimmed(name), '\''), '"');
}

int32_t CMapiConduitBase::BuildOutgoingMail(CMessage& message) {
  FreeOutgoingMail();
  SetCurrentDesktopId(message.desktopId);
  // The priority text goes in front before the cut, so the limit covers both and the end of the
  // subject is what gets lost.
  std::string subject = message.priority == kPriorityHigh
                            ? AdapterText(*this, mail_text::kHighPriority) + message.subject
                            : message.subject;
  if (subject.size() > kMapiSubjectMax) subject.resize(kMapiSubjectMax);
  outgoing_.subject = Keep(std::move(subject));
  FormatMailDate(message.date);
  // Keep copies the date, because the shared buffer is overwritten by the next date. A message
  // without a date gets an empty text.
  outgoing_.dateReceived = Keep(date_);
  outgoing_.conversationId = Keep(message.conversationId);
  outgoing_.flags = (message.confirmRead == 1 ? mapi::kReceiptRequested : 0) |
                    (message.readOnDesktop == 0 ? mapi::kUnread : 0);

  // The sender is the account the session logged on as: the handheld's own
  // "from" text may name anyone.
  originator_ = MapiRecipDesc{};
  originator_.recipClass = mapi::kOriginator;
  const std::string account = LogonAccount();
  originator_.name = account.empty() ? nullptr : Keep(account);
  outgoing_.originator = &originator_;

  const int32_t room =
      std::max(0, message.toCount) + std::max(0, message.ccCount) + std::max(0, message.bccCount);
  // The array gets its full size here and does not grow in the loop. A negative count adds no
  // room, and recipients beyond the counts are left out.
  recipients_.assign(static_cast<size_t>(room), MapiRecipDesc{});
  uint32_t count = 0;
  // The index runs over the stored recipients and count over the entries filled. With types 1, 4,
  // 2 and room for two, the third recipient lands in entry 1.
  for (int32_t index = 0; count < recipients_.size(); ++index) {
    const CRecipient* r = message.recipients.Lookup(index);
    if (r == nullptr) break;
    if (r->type == kSkippedRecipientType) continue;
    MapiRecipDesc& entry = recipients_[count];
    entry = MapiRecipDesc{};
    entry.recipClass = static_cast<uint32_t>(r->type);
    std::string name, address;
    // The address is tried before the name, and resolved_ decides, not the result code. When
    // neither resolves, the stored texts are sent, with the address standing in for an empty name.
    ResolveRecipient(r->address, name, address);
    if (resolved_ == nullptr) ResolveRecipient(r->name, name, address);
    if (resolved_ == nullptr) {
      address = r->address;
      name = r->name.empty() ? r->address : r->name;
    }
    entry.name = name.empty() ? nullptr : Keep(name);
    entry.address = address.empty() ? nullptr : Keep(address);
    ++count;
  }
  outgoing_.recipCount = count;
  outgoing_.recips = count != 0 ? recipients_.data() : nullptr;

  std::string note = message.body;
  if (message.signature != 0 && Filter() != nullptr) note += "\r\n\r\n" + Filter()->signature;
  outgoing_.noteText = Keep(std::move(note));
  return 0;
}

int32_t CMapiConduitBase::FreeOutgoingMail() {
  // These four point into one another, from the message to the recipients to the texts, so they
  // are emptied together.
  outgoing_ = MapiMessage{};
  originator_ = MapiRecipDesc{};
  recipients_.clear();
  texts_.clear();
  return 0;
}

int32_t CMapiConduitBase::ConvertIncomingMail(CMessage& message) {
  // With nothing read the message is left untouched.
  if (read_ == nullptr) return 0;
  const MapiMessage& in = *read_;
  message.recordId = 0;
  message.category = kMailCategoryInbox;
  message.readOnHandheld = 0;
  message.onHandheld = 0;
  message.dropMark = 0;
  message.recordState = kMessageUnchanged;
  message.desktopId = CurrentDesktopId();
  message.readOnDesktop = (in.flags & mapi::kUnread) ? 0 : 1;
  if (in.dateReceived != nullptr && in.dateReceived[0] != '\0') {
    // The buffer holds 80 characters: a longer text is cut, never copied whole.
    SetDateText(OutsideText(in.dateReceived, kMapiDateBuffer - 1));
    message.date = ParseMailDate();
  } else {
    message.date = 0;
  }
  message.subject = OutsideText(in.subject, kNameLimit);
  if (in.originator != nullptr) {
    const std::string name = OutsideText(in.originator->name, kNameLimit);
    const std::string address = OutsideText(in.originator->address, kNameLimit);
    // A null address, not an empty one, makes the name the source of the address.
    message.senderAddress = ExtractInternetAddress(in.originator->address ? address : name);
    // The name given wins; when it is empty and an address exists, the sender's name is made from
    // the address.
    message.senderName =
        !name.empty() || in.originator->address == nullptr ? name : DecodeNativeAddress(address);
  }
  std::string body;
  if (in.fileCount > 0) {
    const int64_t count = in.fileCount;
    std::optional<std::string> line =
        platform::FillTableText(AdapterText(*this, mail_text::kFilesAttached), {count});
    // A library text that cannot take the count must not lose the line, so the built-in wording is
    // used; passing null skips the library.
    if (!line)
      line = platform::FillTableText(AdapterText(nullptr, mail_text::kFilesAttached), {count});
    body = line.value_or("") + "\r\n\r\n";
  }
  const std::string note = OutsideText(in.noteText, kNoteLimit);
  if (!note.empty()) body += UnwrapLines(note);
  message.body = std::move(body);
  message.priority = kPriorityNormal;
  message.confirmRead = (in.flags & mapi::kReceiptRequested) ? 1 : 0;
  message.confirmDelivery = 0;
  message.signature = 0;
  message.conversationId = OutsideText(in.conversationId, kNameLimit);

  message.toCount = message.ccCount = message.bccCount = 0;
  message.reserved1 = message.reserved2 = 0;
  const uint32_t recipients = in.recips != nullptr ? in.recipCount : 0;
  for (uint32_t i = 0; i < recipients; ++i) {
    const MapiRecipDesc& r = in.recips[i];
    // A class outside To to Bcc is kept as another kind of recipient and raises none of the three
    // counts.
    const int32_t type = r.recipClass >= mapi::kTo && r.recipClass <= mapi::kBcc
                             ? static_cast<int32_t>(r.recipClass)
                             : kRecipientOther;
    const std::string name = OutsideText(r.name, kNameLimit);
    const std::string address = OutsideText(r.address, kNameLimit);
    auto recipient = std::make_unique<CRecipient>(
        type, !name.empty() || r.address == nullptr ? name : DecodeNativeAddress(address),
        ExtractInternetAddress(r.address != nullptr ? address : name));
    // A negative result means the recipient was not taken. Stopping before the counts keeps them
    // in step with the list.
    if (message.recipients.Append(std::move(recipient)) < 0) break;
    if (type == kRecipientTo) ++message.toCount;
    if (type == kRecipientCc) ++message.ccCount;
    if (type == kRecipientBcc) ++message.bccCount;
  }
  return 0;
}

int32_t CMapiConduitBase::FormatMailDate(time_t time) {
  date_[0] = '\0';
  struct tm local {};
  // Time 0 stands for no date and leaves the text empty, which ParseMailDate turns back into 0.
  if (time == 0 || localtime_r(&time, &local) == nullptr) return 0;
  const std::string text =
      platform::FormatPrintf("%d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min);
  SetDateText(text);
  return 0;
}

int32_t CMapiConduitBase::ParseMailDate() {
  if (date_[0] == '\0') return 0;
  struct tm local {};
  // The places match what FormatMailDate writes: in "2024/03/05 07:09" the year starts at 0, month
  // at 5, day at 8, hour at 11 and minute at 14. A month outside 1 to 12 is taken as 12.
  local.tm_year = Number(date_, 0, 4) - 1900;
  int month = Number(date_, 5, 2);
  if (month < 1 || month > 12) month = 12;
  local.tm_mon = month - 1;
  local.tm_mday = Number(date_, 8, 2);
  local.tm_hour = Number(date_, 11, 2);
  local.tm_min = Number(date_, 14, 2);
  // The text does not say whether daylight saving applies, so mktime works it out for that date.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  return t == static_cast<time_t>(-1) ? 0 : static_cast<int32_t>(t);
}

void CMapiConduitBase::DeleteReadAttachments() {
  if (read_ == nullptr || readEnvelopeOnly_ || read_->files == nullptr) return;
  for (uint32_t i = 0; i < read_->fileCount; ++i) {
    // The result is ignored: a path that is not a private copy is simply left alone.
    DeletePrivateAttachmentCopy(read_->files[i].pathName);
  }
}

int32_t CMapiConduitBase::TakeFoundId(int32_t result, const char (&found)[kMapiIdBuffer]) {
  // The end of the mailbox is no error: the result is 0 and the id empty, so a caller must test
  // the id to know when to stop.
  if (result == static_cast<int32_t>(mapi::kNoMessages)) {
    SetCurrentDesktopId("");
    return 0;
  }
  if (result != 0) {
    // The current id keeps its old value after a failure.
    LogMailSystemError(mail_text::kNextFailed, nullptr);
    return result;
  }
  SetCurrentDesktopId(std::string_view(found, strnlen(found, kMapiIdBuffer - 1)));
  return 0;
}

int32_t CMapiConduitBase::TakeReadMail(int32_t result) {
  if (result != 0) {
    LogMailSystemError(mail_text::kReadMailFailed, nullptr);
    return result;
  }
  auto message = std::make_unique<CMessage>();
  // The reference is taken before ownership moves on, and the message is filled through it
  // afterwards, so AdoptReadMessage must keep the object alive.
  CMessage& filled = *message;
  AdoptReadMessage(std::move(message));
  // The conversion copies what it needs from the buffer, so it has to come before the release. A
  // failed release does not undo the read.
  ConvertIncomingMail(filled);
  FreeReadMail();
  return 0;
}
