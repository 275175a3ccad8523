/*
 * Writes the mail section's lines to the sync log. The failure and notice helpers all start with
 * WriteMailLogHeader, then write their text through LogLine and, where a message is involved, the
 * line DescribeMessage builds for it. They return nothing, so a caller still has to pass on its
 * own result code.
 */
#include <ctime>

#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/store/message.h"
#include "platform/text/format.h"
#include "suite/tdlog/tdlog.h"

namespace {

constexpr size_t kWhoChars = 20;
constexpr size_t kDescriptionChars = 128;

std::string Who(const std::string& name, const std::string& address) {
  return (name.empty() ? address : name).substr(0, kWhoChars);
}

}  // namespace

void CMailConduit::LogLine(uint32_t textId, int32_t activity) const {
  LogWriteLine(MailText(textId).c_str(), static_cast<LogActivity>(activity), 0);
}

void CMailConduit::WriteMailLogHeader() {
  // Only the low 16 bits are tested: a value of 0x10000 would still write the header.
  if ((LogCountProblems() & 0xFFFF) != 0) return;
  LogWriteLine(("-- " + MailText(mail_text::kName)).c_str(), kLogPlain, 0);
}

void CMailConduit::LogMailSystemError(uint32_t textId, const CMessage* message) {
  WriteMailLogHeader();
  LogLine(textId, kLogCopyToDesktopFailed);
  if (message != nullptr) LogWriteLine(DescribeMessage(*message).c_str(), kLogPlain, 0);
}

void CMailConduit::LogMessageNotice(uint32_t textId, const CMessage& message) {
  WriteMailLogHeader();
  LogLine(textId, kLogPlain);
  LogWriteLine(DescribeMessage(message).c_str(), kLogPlain, 0);
}

void CMailConduit::LogReadFailure() {
  WriteMailLogHeader();
  LogLine(mail_text::kReadFailed, kLogReadFailed);
  LogLine(mail_text::kCheckConnections, kLogPlain);
}

void CMailConduit::LogPurgeFailure() {
  WriteMailLogHeader();
  LogLine(mail_text::kPurgeFailed, kLogPurgeFailed);
  LogLine(mail_text::kCheckConnections, kLogPlain);
}

// newRecord changes only the wording; the activity is the same for a failed copy and a failed
// modification.
void CMailConduit::LogWriteFailure(const CMessage& message, bool newRecord) {
  WriteMailLogHeader();
  LogLine(newRecord ? mail_text::kCopyFailed : mail_text::kModifyFailed, kLogCopyToHandheldFailed);
  LogWriteLine(DescribeMessage(message).c_str(), kLogPlain, 0);
  LogLine(mail_text::kHandheldFullHint, kLogPlain);
}

// Joins who, date and subject. A mail of 5 March 2024 with the subject Lunch ends in ", 3/5/2024,
// Lunch"; a zero date or a failed conversion drops the date, while the comma before the subject
// stays.
std::string CMailConduit::DescribeMessage(const CMessage& message) const {
  std::string line;
  if (std::string who = Who(message.senderName, message.senderAddress); !who.empty()) {
    line = "\t" + MailText(mail_text::kFrom) + who;
  } else {
    int32_t position = 0;
    // Without a sender only the first To recipient is tried, even if it has neither name nor
    // address.
    if (const CRecipient* to = message.recipients.NextRecipientOfType(&position, kRecipientTo)) {
      who = Who(to->name, to->address);
      if (!who.empty()) line = "\t" + MailText(mail_text::kTo) + who;
    }
  }
  if (const time_t date = message.date; date != 0) {
    struct tm local {};
    if (localtime_r(&date, &local) != nullptr) {
      line += platform::FormatPrintf(", %.1ld/%.1ld/%.4ld", static_cast<long>(local.tm_mon + 1),
                                     static_cast<long>(local.tm_mday),
                                     static_cast<long>(local.tm_year + 1900));
    }
  }
  line += ", " + message.subject;
  // Cutting at the end sacrifices the subject before the name and date.
  if (line.size() > kDescriptionChars) line.resize(kDescriptionChars);
  return line;
}
