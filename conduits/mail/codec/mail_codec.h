// The handheld mail record and the mail application's preferences, and the
// codec that turns them into desktop messages and the run's filter.
//
// Mail record (big-endian, at most 0x7FFF bytes): date word, hour, minute,
// 16-bit flags, then eight NUL-terminated texts: subject, from, to, cc, bcc,
// two always empty, body. Line ends are LF alone; an address is
// "address (name)" or the address; to, cc and bcc hold one a line. The length
// given to the handheld is the texts' uncut lengths plus 15.
//
// Filter preference (1 for the cradle, 2 for a modem or network session):
// mode, get-high-priority, filter sense, a byte not read, the 16-bit
// truncation size, then the to, from and subject word lists, each
// NUL-terminated. Signature preference (3): one NUL-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conduits/mail/codec/filter.h"
#include "conduits/mail/store/message.h"
#include "synclib/sync_records.h"

inline constexpr size_t kMailRecordMaxBytes = 0x7FFF;
inline constexpr size_t kMailRecordHeaderBytes = 6;
inline constexpr size_t kMailRecordTexts = 8;
inline constexpr size_t kFilterPreferenceHeaderBytes = 6;

inline constexpr uint16_t kMailPreferenceCradle = 1;
inline constexpr uint16_t kMailPreferenceRemote = 2;
inline constexpr uint16_t kMailPreferenceSignature = 3;

// Flag bits of the record.
inline constexpr uint16_t kMailFlagRead = 0x8000;
inline constexpr uint16_t kMailFlagSignature = 0x4000;
inline constexpr uint16_t kMailFlagConfirmRead = 0x2000;
inline constexpr uint16_t kMailFlagConfirmDelivery = 0x1000;
inline constexpr int kMailPriorityShift = 10;            // 2 bits
inline constexpr int kMailUserListShift = 8;             // 2 bits: 0 to, 1 cc, 2 bcc
inline constexpr uint8_t kMailFilterModePreference = 2;  // with the sense byte

// Appended to a body cut to the filter's truncation size.
inline constexpr std::string_view kTruncatedBodyNotice =
    "\n\n*************************\nThis message has been truncated. The entire message is "
    "available on your desktop email client.\n \n";
// Stands for an address list that does not fit the record.
inline constexpr std::string_view kFieldTooLargeNotice =
    "(The content of this field was too large.  The entire e-mail is available in your E-Mail "
    "application.)";
static_assert(kTruncatedBodyNotice.size() == 125);
static_assert(kFieldTooLargeNotice.size() == 102);

// The codec operations the mail engine calls, in the order of its table.
class CMailCodecBase {
 public:
  virtual ~CMailCodecBase() = default;
  virtual int32_t UnpackMailRecord(CFilter& filter, CMessage& message,
                                   const HandheldRecordBlock& block) = 0;
  virtual int32_t PackMailRecord(CFilter& filter, CMessage& message,
                                 HandheldRecordBlock& block) = 0;
  virtual int32_t ReadFilterPreference(CFilter& /*filter*/, const PreferenceBlock& /*block*/) {
    return -1;
  }
  virtual std::string& ReadSignaturePreference(std::string& out, const PreferenceBlock& block) = 0;
};

class CMailRecordCodec : public CMailCodecBase {
 public:
  // The message takes the block's id and category and is on the handheld;
  // the record's state from its attributes, and unless it is deleted, its
  // content. 0; -1 when the record cannot be a mail record (no buffer,
  // shorter than its header, larger than the buffer that holds it), with
  // LastError() telling why. Texts that lack their NUL end at the record's end.
  int32_t UnpackMailRecord(CFilter& filter, CMessage& message,
                           const HandheldRecordBlock& block) override;
  // Into the block's buffer (at most 0x7FFF bytes of it), with the block's
  // id, category and data size. The body is cut to the filter's truncation
  // size (the message then marked truncated). 1 when a text was cut or
  // replaced to fit, 0 when all fit, -1 when the block has no buffer or one
  // too small for an empty record.
  int32_t PackMailRecord(CFilter& filter, CMessage& message, HandheldRecordBlock& block) override;
  // Mode, high priority, truncation size and words into the filter. 0; -1
  // (the filter untouched) when the block holds no buffer or less than the
  // preference's fixed part.
  int32_t ReadFilterPreference(CFilter& filter, const PreferenceBlock& block) override;
  // The signature text, empty without a buffer; bounded by the bytes copied.
  std::string& ReadSignaturePreference(std::string& out, const PreferenceBlock& block) override;

  // The user's mail account: in an outgoing record, the recipient list that
  // holds it is marked.
  void SetUserAccount(std::string account) { userAccount_ = std::move(account); }
  const std::string& LastError() const { return error_; }

 private:
  std::string userAccount_;
  std::string error_;
};
