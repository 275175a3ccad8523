/*
 * Translates between a CMessage and the byte layout of a handheld mail record, and reads the
 * filter and signature preferences. A record is a fixed header followed by NUL-terminated texts in
 * a set order, which UnpackMailRecord takes apart with TakeText and PackMailRecord writes through
 * RecordFiller, so the two must agree on that order. Sizes are checked before data is read or
 * written, and a text that does not fit is shortened or replaced by a notice. Failures give -1 and
 * leave their reason in error_.
 */
#include "conduits/mail/codec/mail_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "conduits/mail/codec/mail_date.h"
#include "conduits/mail/text/ansi_case.h"
#include "conduits/mail/text/mail_text.h"
#include "platform/text/format.h"
#include "shared/byte_order.h"

namespace {

// The room a list needs to say that it was left out: the notice and its NUL.
constexpr int64_t kNoticeRoom = static_cast<int64_t>(kFieldTooLargeNotice.size()) + 1;

// Compared without regard to case and as whole words: "The" is dropped, "then" is kept.
constexpr std::array<std::string_view, 4> kIgnoredFilterWords = {"the", "and", "or", "a"};
constexpr std::string_view kFilterWordSeparators = "\n,; ";

// Handheld texts break lines with "\n" alone. UnpackMailRecord puts the "\r" back into the body.
std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

// The NUL-terminated text at *pos of the first `size` bytes; one that lacks
// its NUL ends with them. *pos moves past the NUL.
std::string_view TakeText(const uint8_t* data, size_t size, size_t* pos) {
  // The start is clamped, so a position at or past the end gives empty text. With the four bytes
  // "ab", NUL, "c", the first call returns "ab" and moves to 3, the second returns "c" and moves
  // to 4, and further ones return nothing.
  const size_t start = std::min(*pos, size);
  const void* nul = std::memchr(data + start, 0, size - start);
  const size_t end = nul ? static_cast<const uint8_t*>(nul) - data : size;
  *pos = nul ? end + 1 : size;
  // The view points into the caller's buffer and is good for as long as that buffer is.
  return std::string_view(reinterpret_cast<const char*>(data) + start, end - start);
}

// The list is taken by value because SplitFirstAddress uses it up, one address per turn, until an
// empty item ends the loop. The count goes up only for recipients that were stored.
void AppendRecipients(CMessage& message, std::string list, int32_t type, int32_t* count) {
  for (;;) {
    const std::string item = SplitFirstAddress(list);
    if (item.empty()) return;
    if (message.recipients.Append(std::make_unique<CRecipient>(type, ExtractDisplayName(item),
                                                               NormalizeAddress(item))) < 0) {
      return;
    }
    ++*count;
  }
}

std::string JoinRecipients(const CMessage& message, int32_t type) {
  std::string list;
  int32_t pos = 0;
  for (CRecipient* r = message.recipients.NextRecipientOfType(&pos, type); r != nullptr;
       r = message.recipients.NextRecipientOfType(&++pos, type)) {
    if (!list.empty()) list.push_back('\n');
    list += FormatAddress(r->address, r->name);
  }
  return list;
}

// 0 to, 1 cc, 2 bcc: the first list with a recipient whose address holds the
// user's account. An account that is not set is in none.
uint16_t UserList(const CMessage& message, const std::string& account) {
  if (account.empty()) return 0;
  // Both sides are lowered, so the account matches in any case and anywhere within the address.
  const std::string wanted = AnsiLower(account);
  const int32_t types[] = {kRecipientTo, kRecipientCc, kRecipientBcc};
  for (uint16_t list = 0; list < 3; ++list) {
    int32_t pos = 0;
    for (CRecipient* r = message.recipients.NextRecipientOfType(&pos, types[list]); r != nullptr;
         r = message.recipients.NextRecipientOfType(&++pos, types[list])) {
      if (AnsiLower(r->address).find(wanted) != std::string::npos) return list;
    }
  }
  // 0 stands both for the first list and for no match, so the caller cannot tell the two apart.
  return 0;
}

// Writes the texts of a record at their places, each within its room.
class RecordFiller {
 public:
  // Capacity and body length are kept signed, so a room can go below zero when the body is larger
  // than the buffer. An unsigned room would wrap round to a huge one.
  RecordFiller(uint8_t* buffer, size_t capacity, size_t bodyLength)
      : buffer_(buffer),
        capacity_(static_cast<int64_t>(capacity)),
        body_(static_cast<int64_t>(bodyLength)) {}

  // The room of a text before the body: what keeps `reserve` bytes free
  // after the body has been set aside.
  int64_t RoomBeforeBody(int64_t reserve) const { return capacity_ - reserve - body_ - pos_; }
  int64_t RoomOfBody() const { return capacity_ - pos_; }

  // A text that does not fit keeps its first room - 1 bytes.
  void PutCut(std::string_view text, int64_t room) {
    // With a capacity of 1000, a reserve of 100, a body of 400 and position 6, the room is 494: a
    // text of 493 bytes fits with its NUL, and a longer one is cut to 493.
    if (Fits(text, room)) return Put(text);
    cut_ = true;
    Put(text.substr(0, room > 1 ? static_cast<size_t>(room - 1) : 0));
  }
  // A list that does not fit is replaced by the notice, or as much of it as
  // the room holds.
  void PutList(std::string_view list, int64_t room) {
    if (Fits(list, room)) return Put(list);
    cut_ = true;
    // A list is not cut in the middle, since that could leave half an address. The whole notice is
    // written if it fits; with a room of 10 only its first 8 bytes are, and with 2 or less just
    // the NUL.
    if (kNoticeRoom <= room) return Put(kFieldTooLargeNotice);
    Put(kFieldTooLargeNotice.substr(0, room > 2 ? static_cast<size_t>(room - 2) : 0));
  }
  // Every text keeps at least its NUL.
  void Put(std::string_view text) {
    // Nothing is checked here: PutCut and PutList limit the text beforehand, and PackMailRecord's
    // minimum capacity covers one NUL for each text.
    std::memcpy(buffer_ + pos_, text.data(), text.size());
    pos_ += static_cast<int64_t>(text.size());
    buffer_[pos_++] = 0;
  }
  void Skip(size_t n) { pos_ += static_cast<int64_t>(n); }

  size_t Position() const { return static_cast<size_t>(pos_); }
  bool Cut() const { return cut_; }

 private:
  // An empty text takes its NUL whatever the room: nothing of it is lost.
  static bool Fits(std::string_view text, int64_t room) {
    return text.empty() || static_cast<int64_t>(text.size()) + 1 <= room;
  }

  uint8_t* buffer_;
  int64_t capacity_;
  int64_t body_;
  int64_t pos_ = 0;
  bool cut_ = false;
};

// One NUL-terminated word list at *pos; *pos moves past its NUL.
void ReadWordList(const uint8_t* data, size_t size, size_t* pos, int32_t type,
                  CFilterTypeMgr& words, int32_t* count) {
  // "sale; the Bob" yields "sale" and "Bob": the space after the semicolon is skipped as a leading
  // separator and "the" is on the ignored list, so the count grows by 2.
  std::string_view rest = TakeText(data, size, pos);
  while (!rest.empty()) {
    const size_t at = rest.find_first_of(kFilterWordSeparators);
    if (at == 0) {
      rest.remove_prefix(1);
      continue;
    }
    std::string_view word = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    const bool ignored =
        std::any_of(kIgnoredFilterWords.begin(), kIgnoredFilterWords.end(),
                    [word](std::string_view ignore) { return AnsiEqualNoCase(word, ignore); });
    if (ignored) continue;
    // The cut comes after the comparison with the ignored words, and is counted in bytes.
    word = word.substr(0, kMaxFilterWordLength);
    if (words.Append(std::make_unique<CFilterType>(type, std::string(word))) >= 0) ++*count;
  }
}

// The bytes a preference read delivered: never more than the buffer holds.
size_t PreferenceBytes(const PreferenceBlock& block) {
  return std::min<size_t>(block.bytesCopied, block.bufferSize);
}

}  // namespace

// Fills the message from one record. Id, category and state are set before the data is looked at,
// so they are there even when -1 is returned.
int32_t CMailRecordCodec::UnpackMailRecord(CFilter& /*filter*/, CMessage& message,
                                           const HandheldRecordBlock& block) {
  error_.clear();
  message.recordId = block.recordId;
  message.category = static_cast<int16_t>(block.category);
  message.onHandheld = 1;
  message.recordState = kMessageUnchanged;
  if (block.attributes & kRecordDirty) message.recordState = kMessageModified;
  // Deleted outranks modified, and the return comes before the buffer checks, so a deleted record
  // needs no data.
  if (block.attributes & kRecordDeleted) {
    message.recordState = kMessageDeleted;
    return 0;
  }

  if (block.buffer == nullptr) {
    error_ = "a mail record without its data";
    return -1;
  }
  // TakeText relies on size for its limit, so a record that claims more bytes than its buffer has
  // is refused here.
  if (block.dataSize > block.bufferSize) {
    error_ = platform::FormatPrintf("a mail record of %u bytes in a buffer of %u",
                                    static_cast<unsigned>(block.dataSize),
                                    static_cast<unsigned>(block.bufferSize));
    return -1;
  }
  const size_t size = block.dataSize;
  const uint8_t* data = block.buffer;
  if (size < kMailRecordHeaderBytes) {
    error_ = platform::FormatPrintf("a mail record of %zu bytes, shorter than its header", size);
    return -1;
  }

  MailRecordDate date;
  date.word = ReadBe16(data);
  date.hour = data[2];
  date.minute = data[3];
  const uint16_t flags = ReadBe16(data + 4);
  size_t pos = kMailRecordHeaderBytes;
  std::array<std::string_view, kMailRecordTexts> texts;
  // All texts are taken in record order, each call moving pos on. A short record gives empty texts
  // at its end, not an error.
  for (std::string_view& text : texts) text = TakeText(data, size, &pos);

  std::string subject(texts[0]);
  subject.erase(std::remove(subject.begin(), subject.end(), '\n'), subject.end());
  message.subject = std::move(subject);
  // The body is the eighth text. Numbers 5 and 6 are not used here, and PackMailRecord writes them
  // empty.
  message.body.assign(texts[7]);
  ReplaceAllText(message.body, "\n", "\r\n");
  message.date = MailDateToTime(date);

  message.readOnHandheld = (flags & kMailFlagRead) ? 1 : 0;
  message.signature = (flags & kMailFlagSignature) ? 1 : 0;
  message.confirmRead = (flags & kMailFlagConfirmRead) ? 1 : 0;
  message.confirmDelivery = (flags & kMailFlagConfirmDelivery) ? 1 : 0;
  // Two bits hold the priority, so the result is 0 to 3.
  message.priority = flags >> kMailPriorityShift & 0x3;

  message.senderAddress = NormalizeAddress(texts[1]);
  message.senderName = ExtractDisplayName(texts[1]);
  // The counters are added to, not set, so the message should come in with no recipients and
  // counts of 0.
  AppendRecipients(message, std::string(texts[2]), kRecipientTo, &message.toCount);
  AppendRecipients(message, std::string(texts[3]), kRecipientCc, &message.ccCount);
  AppendRecipients(message, std::string(texts[4]), kRecipientBcc, &message.bccCount);
  return 0;
}

// Writes the message into the caller's buffer and returns 0, 1 if a text had to be shortened for
// the record's size, or -1 without a usable buffer, with dataSize left at 0.
int32_t CMailRecordCodec::PackMailRecord(CFilter& filter, CMessage& message,
                                         HandheldRecordBlock& block) {
  error_.clear();
  block.dataSize = 0;
  block.recordId = message.recordId;
  block.category = static_cast<uint16_t>(message.category);
  block.attributes = 0;

  const MailRecordDate date = TimeToMailDate(message.date);
  const std::string subject = WithoutCarriageReturns(message.subject);
  const std::string from = FormatAddress(message.senderAddress, message.senderName);
  const std::string to = JoinRecipients(message, kRecipientTo);
  const std::string cc = JoinRecipients(message, kRecipientCc);
  const std::string bcc = JoinRecipients(message, kRecipientBcc);
  std::string body = WithoutCarriageReturns(message.body);
  const size_t truncation = static_cast<size_t>(filter.truncationSize);
  // The length is compared after the "\r" are gone, and the notice is added on top of the limit.
  // This shortening is marked in message.truncated and does not by itself make the result 1.
  if (body.size() > truncation) {
    body.resize(truncation);
    body += kTruncatedBodyNotice;
    message.truncated = 1;
  }

  uint16_t flags = 0;
  if (message.readOnHandheld) flags |= kMailFlagRead;
  if (message.signature) flags |= kMailFlagSignature;
  if (message.confirmRead) flags |= kMailFlagConfirmRead;
  if (message.confirmDelivery) flags |= kMailFlagConfirmDelivery;
  flags |= static_cast<uint16_t>((message.priority & 0x3) << kMailPriorityShift);
  // The shift puts the list that holds the user's own address above the other flags; UserList
  // needs the account to be set for this.
  flags |= static_cast<uint16_t>(UserList(message, userAccount_) << kMailUserListShift);

  const size_t capacity = std::min<size_t>(block.bufferSize, kMailRecordMaxBytes);
  // The smallest buffer accepted holds the header and one byte for each text, which is what
  // RecordFiller uses even when every text is cut to nothing.
  if (block.buffer == nullptr || capacity < kMailRecordHeaderBytes + kMailRecordTexts) {
    error_ = "no record buffer to write the message into";
    return -1;
  }
  const size_t textBytes =
      subject.size() + from.size() + to.size() + cc.size() + bcc.size() + body.size();
  // Each text counts one NUL and the record one more byte, limited to the capacity.
  const size_t length =
      std::min(textBytes + kMailRecordHeaderBytes + kMailRecordTexts + 1, capacity);

  uint8_t* out = block.buffer;
  PutBe16(out, date.word);
  out[2] = date.hour;
  out[3] = date.minute;
  PutBe16(out + 4, flags);
  RecordFiller fill(out, capacity, body.size());
  fill.Skip(kMailRecordHeaderBytes);
  // The reserve is 3 bytes, for the NULs of the two empty texts and the body, plus the room of
  // three notices. It shrinks to two notices for cc and one for bcc.
  fill.PutCut(subject, fill.RoomBeforeBody(3 + 3 * kNoticeRoom));
  fill.PutCut(from, fill.RoomBeforeBody(3 + 3 * kNoticeRoom));
  fill.PutList(to, fill.RoomBeforeBody(3 + 3 * kNoticeRoom));
  fill.PutList(cc, fill.RoomBeforeBody(3 + 2 * kNoticeRoom));
  fill.PutList(bcc, fill.RoomBeforeBody(3 + kNoticeRoom));
  fill.Put("");
  fill.Put("");
  // The body goes last and may use all that is left, so it is cut only if the texts before it have
  // taken up its share.
  fill.PutCut(body, fill.RoomOfBody());
  // A shortened text leaves the fill behind the computed length. The gap is zeroed so that old
  // bytes of the caller's buffer do not end up in the record.
  if (length > fill.Position()) std::memset(out + fill.Position(), 0, length - fill.Position());
  block.dataSize = static_cast<uint32_t>(length);
  return fill.Cut() ? 1 : 0;
}

// The header holds the mode in byte 0, the high-priority choice in byte 1, the kind of matching in
// byte 2 and the truncation size in bytes 4 and 5. On -1 the filter is left as it was.
int32_t CMailRecordCodec::ReadFilterPreference(CFilter& filter, const PreferenceBlock& block) {
  error_.clear();
  const size_t size = PreferenceBytes(block);
  if (block.buffer == nullptr || size < kFilterPreferenceHeaderBytes) {
    error_ = platform::FormatPrintf("a filter preference of %zu bytes, shorter than its header",
                                    block.buffer == nullptr ? size_t{0} : size);
    return -1;
  }
  const uint8_t* data = block.buffer;
  int32_t mode = data[0];
  // This one mode stands for two, told apart by byte 2: 0 skips matching mail, and anything else
  // copies matching mail only.
  if (mode == kMailFilterModePreference)
    mode = data[2] == 0 ? kFilterSkipMatching : kFilterOnlyMatching;
  filter.mode = mode;
  filter.getHighPriority = data[1];
  // High byte first: 0F A0 is 4000.
  filter.truncationSize = ReadBe16(data + 4);
  // Words and counts are cleared together, so a filter that is read again does not keep words of
  // the earlier preference.
  filter.words.RemoveAll();
  filter.toWordCount = filter.fromWordCount = filter.subjectWordCount = 0;
  size_t pos = kFilterPreferenceHeaderBytes;
  // The three lists follow one another and share pos, so they must be read in this order. A list
  // missing at the end gives no words.
  ReadWordList(data, size, &pos, kFilterWordTo, filter.words, &filter.toWordCount);
  ReadWordList(data, size, &pos, kFilterWordFrom, filter.words, &filter.fromWordCount);
  ReadWordList(data, size, &pos, kFilterWordSubject, filter.words, &filter.subjectWordCount);
  return 0;
}

std::string& CMailRecordCodec::ReadSignaturePreference(std::string& out,
                                                       const PreferenceBlock& block) {
  out.clear();
  if (block.buffer == nullptr) return out;
  size_t pos = 0;
  // The text is copied out of the block, up to its NUL or the end of the bytes delivered.
  out.assign(TakeText(block.buffer, PreferenceBytes(block), &pos));
  return out;
}
