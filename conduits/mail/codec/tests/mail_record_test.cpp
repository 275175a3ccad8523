// Handheld mail records against bytes written out by hand.
#include <gtest/gtest.h>

#include <climits>

#include "conduits/mail/codec/mail_date.h"
#include "conduits/mail/codec/tests/codec_test_support.h"

namespace mailcodectest {
namespace {

// Date 0, hour 0, minute 0; normal priority.
const std::string kPlainHeader = Bytes({0x00, 0x00, 0x00, 0x00, 0x04, 0x00});
// The notice is 102 bytes long, 103 with its NUL. The expected data further down rests on that
// length: 32116 = 6 + 2 + 103 + 4 + 32001 in the case of the replaced to list. A reworded notice
// shifts those sums.
const std::string kNotice(kFieldTooLargeNotice);

// Sender, subject and lists stay empty, so the packed size is the body plus 15 fixed bytes: the
// 6-byte header and the NULs of nine texts.
std::unique_ptr<CMessage> MessageWithBody(size_t bodyLength) {
  auto m = std::make_unique<CMessage>();
  m->body = std::string(bodyLength, 'x');
  return m;
}

// The list takes ownership of the recipient. The order of the calls matters: recipients of one
// type appear in the record in the order they were added.
void AddRecipient(CMessage& m, int32_t type, const std::string& name, const std::string& address) {
  m.recipients.Append(std::make_unique<CRecipient>(type, name, address));
}

// Recipients are added as To, Cc, To on purpose: packing has to gather them by type, joining the
// two To entries with a line feed. The CR LF pairs of subject and body must shrink to a single LF,
// and the recipient without a name must give the bare address.
TEST(MailRecordPack, EveryFieldAtItsPlace) {
  CMessage m;
  m.recordId = 0x01020304;
  m.category = 3;
  m.date = LocalTime(2024, 3, 5, 14, 7);
  m.readOnHandheld = 1;
  m.confirmRead = 1;
  m.priority = kPriorityLow;
  m.subject = "Re:\r\nHi";
  m.senderAddress = "ann@x.org";
  m.senderName = "Ann Lee";
  m.body = "a\r\nb";
  AddRecipient(m, kRecipientTo, "Bob", "bob@x.org");
  AddRecipient(m, kRecipientCc, "Me", "ME@x.org");
  AddRecipient(m, kRecipientTo, "", "carl@x.org");
  CFilter filter;
  CMailRecordCodec codec;
  codec.SetUserAccount("me@x.org");
  WriteRecord out;
  ASSERT_EQ(codec.PackMailRecord(filter, m, out.block), 0) << codec.LastError();

  // 2024-03-05 is (120 << 9 | 3 << 5 | 5); read, confirm read, low priority,
  // the user in the cc list.
  const std::string expected = Bytes({0xF0, 0x65, 14, 7, 0xA9, 0x00}) + Z("Re:\nHi") +
                               Z("ann@x.org (Ann Lee)") + Z("bob@x.org (Bob)\ncarl@x.org") +
                               Z("ME@x.org (Me)") + Z("") + Z("") + Z("") + Z("a\nb") + Z("");
  // Byte 4 is 0xA9 = 0x80 (read) + 0x20 (confirm read) + 0x08 (low priority) + 0x01 (user in cc).
  // The hour and minute have a byte each, 14 and 7, after the date word 0xF065.
  EXPECT_EQ(out.Data(), expected);
  // The terms are subject 6, sender 19, to list 26, cc list 13 and body 3; the last 15 are the
  // header's 6 bytes and nine NULs, 82 in all.
  EXPECT_EQ(out.Size(), 6u + 19 + 26 + 13 + 3 + 15);
  EXPECT_EQ(uint32_t{out.block.recordId}, 0x01020304u);
  EXPECT_EQ(uint16_t{out.block.category}, 3);
  EXPECT_EQ(out.block.attributes, 0);
  EXPECT_EQ(m.truncated, 0);
  EXPECT_TRUE(out.TailUntouched());
}

// The sender is written as "address (name)", but as the bare address when the name is empty or
// equals the address in any case. The low bits say which list holds the user: 0 for to, 1 for cc,
// 2 for bcc. A user found in no list also gives 0, so a reader cannot tell that from to.
TEST(MailRecordPack, SenderFormsAndTheUsersList) {
  struct Case {
    const char* what;
    std::string name;
    std::string account;
    std::vector<std::pair<int32_t, std::string>> recipients;
    std::string from;
    int flagsLow;  // the user's list in bits 9..8
  };
  const Case cases[] = {
      {"a name", "Ann", "me@x.org", {{kRecipientTo, "me@x.org"}}, "ann@x.org (Ann)", 0x00},
      {"the address as name",
       "ANN@X.ORG",
       "me@x.org",
       {{kRecipientCc, "Me@X.org"}},
       "ann@x.org",
       0x01},
      {"no name", "", "ME@x.org", {{kRecipientBcc, "me@x.org"}}, "ann@x.org", 0x02},
      {"in to and cc: to",
       "",
       "me@x.org",
       {{kRecipientCc, "me@x.org"}, {kRecipientTo, "me@x.org"}},
       "ann@x.org",
       0x00},
      {"in none", "", "me@x.org", {{kRecipientCc, "you@x.org"}}, "ann@x.org", 0x00},
      {"no account set", "", "", {{kRecipientCc, "you@x.org"}}, "ann@x.org", 0x00},
      {"part of an address", "", "me@x", {{kRecipientBcc, "Some.ME@X.org"}}, "ann@x.org", 0x02},
  };
  for (const Case& c : cases) {
    CMessage m;
    m.senderAddress = "ann@x.org";
    m.senderName = c.name;
    for (const auto& [type, address] : c.recipients) AddRecipient(m, type, "", address);
    CFilter filter;
    CMailRecordCodec codec;
    codec.SetUserAccount(c.account);
    WriteRecord out;
    ASSERT_GE(codec.PackMailRecord(filter, m, out.block), 0) << c.what;
    // 0x04 is the normal priority of a fresh message; with no other flag set, the list bits are
    // all that varies.
    EXPECT_EQ(out.bytes[4], 0x04 | c.flagsLow) << c.what;
    // The sender starts at offset 7: six header bytes, then the lone NUL of the empty subject. The
    // compared length includes the sender's own NUL, so trailing text would be noticed.
    EXPECT_EQ(out.Data().substr(6 + 1, c.from.size() + 1), Z(c.from)) << c.what;
  }
}

// A cut to the filter's truncation size counts as success: the result stays 0, and the loss shows
// in the message's truncated flag and in the notice added after the 4000 kept bytes. A result of 1
// is kept for texts that do not fit the record.
TEST(MailRecordPack, ALongBodyIsCutToTheTruncationSize) {
  auto m = MessageWithBody(5000);
  CFilter filter;  // 4000 by default
  CMailRecordCodec codec;
  WriteRecord out;
  ASSERT_EQ(codec.PackMailRecord(filter, *m, out.block), 0);
  const std::string body = std::string(4000, 'x') + std::string(kTruncatedBodyNotice);
  EXPECT_EQ(out.Data(), kPlainHeader + std::string(7, '\0') + Z(body) + Z(""));
  // 4000 kept bytes, 125 for the notice, and the 15 fixed bytes of header and NULs.
  EXPECT_EQ(out.Size(), 4000u + 125 + 15);
  EXPECT_EQ(m->truncated, 1);

  auto exact = MessageWithBody(4000);  // not longer than the size: kept whole
  WriteRecord out2;
  ASSERT_EQ(codec.PackMailRecord(filter, *exact, out2.block), 0);
  EXPECT_EQ(exact->truncated, 0);
  EXPECT_EQ(out2.Size(), 4000u + 15);
}

// The rooms of the texts at their edges. The body's length B is after the
// cut to the truncation size (here 40000, so never cut there); each text
// keeps room for the body and for what the later texts need at least.
TEST(MailRecordPack, TheRoomOfEachTextAtItsEdges) {
  struct Case {
    const char* what;
    std::string subject;
    std::string to;
    std::string cc;
    size_t body;
    // 1 when a text was shortened or replaced for lack of room, 0 when each went in whole.
    int32_t result;
    std::string data;
  };
  const std::string x = "x";
  // The record's size is worked out from the full lengths of the texts and bounded by 32767, even
  // where a shorter notice or cut text is written. The bytes between the last text and that size
  // must be zero, which the padding at the end of the expected data checks. With a list of 600 and
  // a body of 32000 the size is 600 + 32000 + 15 = 32615, while the texts end at 32116.
  const Case cases[] = {
      // Subject room 32764 - 3 * 103 - 1 - 6 = 32448: 32447 bytes and the NUL;
      // length 40000 + 1 + 15 is more than a record holds.
      {"a long subject", std::string(40000, 's'), "", "", 1, 1,
       kPlainHeader + Z(std::string(32447, 's')) + std::string(6, '\0') + Z(x) +
           std::string(32767 - 32462, '\0')},
      // Body room 32767 - 13: the body fills the record exactly.
      {"a body that just fits", "", "", "", 32753, 0,
       kPlainHeader + std::string(7, '\0') + Z(std::string(32753, 'x'))},
      {"a body that fills the record", "", "", "", 40000, 1,
       kPlainHeader + std::string(7, '\0') + Z(std::string(32753, 'x'))},
      // To room 32764 - 309 - 32000 - 8 = 447: the notice fits; the length
      // still counts the list.
      {"a to list replaced by the notice", "", std::string(600, 'a'), "", 32000, 1,
       kPlainHeader + std::string(2, '\0') + Z(kNotice) + std::string(4, '\0') +
           Z(std::string(32000, 'x')) + std::string(32615 - 32116, '\0')},
      // To room 47: 45 characters of the notice; cc room
      // 32764 - 206 - 32400 - 54 = 104 holds the notice.
      {"the notice cut", "", std::string(600, 'a'), std::string(200, 'c'), 32400, 1,
       kPlainHeader + std::string(2, '\0') + Z(kNotice.substr(0, 45)) + Z(kNotice) +
           std::string(3, '\0') + Z(std::string(32400, 'x')) + std::string(32767 - 32561, '\0')},
      // To room 32764 - 309 - 32447 - 8 = 0: the list keeps its NUL alone.
      {"zero room", "", "x@y", "", 32447, 1,
       kPlainHeader + std::string(7, '\0') + Z(std::string(32447, 'x')) + std::string(4, '\0')},
      // Every room below zero: each text keeps its NUL, the record its size.
      {"no room at all", "s", "t@x", "c@x", 40000, 1,
       kPlainHeader + std::string(7, '\0') + Z(std::string(32753, 'x'))},
  };
  for (const Case& c : cases) {
    auto m = MessageWithBody(c.body);
    m->subject = c.subject;
    if (!c.to.empty()) AddRecipient(*m, kRecipientTo, "", c.to);
    if (!c.cc.empty()) AddRecipient(*m, kRecipientCc, "", c.cc);
    CFilter filter;
    // Set above or equal to the longest body used here, so that any loss comes from the room in
    // the record and not from the truncation size.
    filter.truncationSize = 40000;
    CMailRecordCodec codec;
    WriteRecord out;
    EXPECT_EQ(codec.PackMailRecord(filter, *m, out.block), c.result) << c.what;
    EXPECT_LE(out.Size(), kMailRecordMaxBytes) << c.what;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of some 32000 bytes
    // on a mismatch; the two sizes are reported instead.
    EXPECT_TRUE(out.Data() == c.data)
        << c.what << ": " << out.Size() << " bytes, " << c.data.size() << " expected";
    EXPECT_TRUE(out.TailUntouched()) << c.what;
  }
}

// The block's buffer size replaces the record limit when it is smaller. The texts would need 100 +
// 1 + 15 = 116 bytes; the record ends at 64, the result tells of the loss, and nothing is written
// past the end.
TEST(MailRecordPack, ASmallerBufferBoundsTheRecord) {
  auto m = MessageWithBody(1);
  m->subject = std::string(100, 's');
  CFilter filter;
  CMailRecordCodec codec;
  WriteRecord out(64);
  EXPECT_EQ(codec.PackMailRecord(filter, *m, out.block), 1);
  EXPECT_EQ(out.Size(), 64u);
  EXPECT_TRUE(out.TailUntouched());
}

TEST(MailRecordPack, NoBufferOrOneTooSmallFails) {
  CMessage m;
  CFilter filter;
  CMailRecordCodec codec;
  WriteRecord none(0);
  none.block.buffer = nullptr;
  EXPECT_EQ(codec.PackMailRecord(filter, m, none.block), -1);
  EXPECT_EQ(none.Size(), 0u);
  // A record of empty texts needs at least 6 + 8 = 14 bytes. Below that there is no valid record
  // to cut down to, so packing fails with -1 instead of returning 1.
  WriteRecord tiny(13);  // one less than a header and eight NULs
  EXPECT_EQ(codec.PackMailRecord(filter, m, tiny.block), -1);
  EXPECT_TRUE(tiny.TailUntouched());
  EXPECT_FALSE(codec.LastError().empty());
}

// Unpacking is not the exact reverse of packing. A line feed in the subject is dropped, one in the
// body becomes CR LF, addresses come back in lower case, and the two texts between the bcc list
// and the body are passed over.
TEST(MailRecordUnpack, EveryFieldFromItsPlace) {
  // Read, signature, confirm delivery, normal priority, and bits 9..8 set
  // (not read).
  const std::string data = Bytes({0xF0, 0x65, 14, 7, 0xD7, 0x00}) + Z("Lunch\nplans") +
                           Z("Ann@X.org (Ann Lee)") + Z("bob@x.org (Bob)\ncarl@x.org") +
                           Z("lee@x.org (Lee, Ann)") + Z("dan@x.org") + Z("ignored") +
                           Z("ignored too") + Z("see\nyou") + Z("");
  // After the data come the attributes, the record id and the category. Category 0xFFFE has to be
  // read as a signed 16-bit number, giving -2.
  ReadRecord in(data, 0, 0x00ABCDEF, 0xFFFE);
  CFilter filter;
  CMessage m;
  CMailRecordCodec codec;
  ASSERT_EQ(codec.UnpackMailRecord(filter, m, in.block), 0) << codec.LastError();
  EXPECT_EQ(m.recordId, 0x00ABCDEFu);
  EXPECT_EQ(m.category, -2);
  EXPECT_EQ(m.onHandheld, 1);
  EXPECT_EQ(m.recordState, kMessageUnchanged);
  EXPECT_EQ(m.date, LocalTime(2024, 3, 5, 14, 7));
  EXPECT_EQ(m.subject, "Lunchplans");
  EXPECT_EQ(m.body, "see\r\nyou");
  EXPECT_EQ(m.readOnHandheld, 1);
  EXPECT_EQ(m.signature, 1);
  EXPECT_EQ(m.confirmRead, 0);
  EXPECT_EQ(m.confirmDelivery, 1);
  EXPECT_EQ(m.priority, kPriorityNormal);
  EXPECT_EQ(m.senderAddress, "ann@x.org");
  EXPECT_EQ(m.senderName, "Ann Lee");
  EXPECT_EQ(m.toCount, 2);
  EXPECT_EQ(m.ccCount, 1);
  EXPECT_EQ(m.bccCount, 1);
  struct Want {
    int32_t type;
    const char* name;
    const char* address;
  };
  // Entries of a list are separated by line feeds alone, so the comma in "Lee, Ann" stays part of
  // the name. An entry without a name in parentheses gets its address as the name.
  const Want want[] = {{kRecipientTo, "Bob", "bob@x.org"},
                       {kRecipientTo, "carl@x.org", "carl@x.org"},
                       {kRecipientCc, "Lee, Ann", "lee@x.org"},
                       {kRecipientBcc, "dan@x.org", "dan@x.org"}};
  ASSERT_EQ(m.recipients.GetCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const CRecipient* r = m.recipients.Lookup(i);
    EXPECT_EQ(r->type, want[i].type) << i;
    EXPECT_EQ(r->name, want[i].name) << i;
    EXPECT_EQ(r->address, want[i].address) << i;
  }
}

// The attributes settle the state before the data is read. Dirty alone gives a modified message
// with its fields filled.
TEST(MailRecordUnpack, StateFromTheAttributes) {
  const std::string data = kPlainHeader + Z("Subject") + std::string(7, '\0');
  CFilter filter;
  CMailRecordCodec codec;
  {
    ReadRecord in(data, kRecordDirty);
    CMessage m;
    ASSERT_EQ(codec.UnpackMailRecord(filter, m, in.block), 0);
    EXPECT_EQ(m.recordState, kMessageModified);
    EXPECT_EQ(m.subject, "Subject");
  }
  {
    // With both bits set, deleted wins over dirty. The id and category are still taken over, since
    // they come from the block and not from the data.
    ReadRecord in(data, kRecordDeleted | kRecordDirty, 9, 2);
    CMessage m;
    ASSERT_EQ(codec.UnpackMailRecord(filter, m, in.block), 0);
    EXPECT_EQ(m.recordState, kMessageDeleted);
    EXPECT_EQ(m.recordId, 9u);
    EXPECT_EQ(m.category, 2);
    EXPECT_EQ(m.subject, "");  // the data of a deleted record is not looked at
  }
  {
    ReadRecord in("", kRecordDeleted);  // nor needed
    CMessage m;
    EXPECT_EQ(codec.UnpackMailRecord(filter, m, in.block), 0);
    EXPECT_EQ(m.recordState, kMessageDeleted);
  }
}

// The stated size is checked against the buffer, and at least the header must be present. Past
// that a record may end anywhere: a text without its NUL ends with the data, and the texts after
// it are empty.
TEST(MailRecordUnpack, ShortUnterminatedAndLyingRecords) {
  struct Case {
    const char* what;
    std::string data;
    uint32_t dataSize;  // as the block states it; the buffer holds data alone
    int32_t result;
    const char* subject;
    const char* sender;
    const char* body;
  };
  // 18 bytes: header 6, "S" and its NUL 2, six empty texts 6, "abc" and its NUL 4. A stated size
  // of 19 is therefore refused, and one of 14 ends just before the body, which then reads as
  // empty.
  const std::string full = kPlainHeader + Z("S") + std::string(6, '\0') + Z("abc");
  const Case cases[] = {
      {"no data", "", 0, -1, "", "", ""},
      {"shorter than the header", kPlainHeader.substr(0, 5), 5, -1, "", "", ""},
      {"larger than its buffer", full, static_cast<uint32_t>(full.size() + 1), -1, "", "", ""},
      {"the header alone", kPlainHeader, 6, 0, "", "", ""},
      {"a subject without its NUL", kPlainHeader + "Subj", 10, 0, "Subj", "", ""},
      {"a sender at the end", kPlainHeader + Z("S") + "From", 12, 0, "S", "from", ""},
      {"a body without its NUL", kPlainHeader + Z("S") + std::string(6, '\0') + "body", 18, 0, "S",
       "", "body"},
      {"less data than the buffer holds", full, 14, 0, "S", "", ""},
  };
  for (const Case& c : cases) {
    ReadRecord in(c.data);
    // Overwrites the size so that it can disagree with the buffer.
    in.block.dataSize = c.dataSize;
    CFilter filter;
    CMessage m;
    CMailRecordCodec codec;
    EXPECT_EQ(codec.UnpackMailRecord(filter, m, in.block), c.result) << c.what;
    // The codec is new for each case, so the error text must be there exactly when the call
    // failed.
    EXPECT_EQ(codec.LastError().empty(), c.result == 0) << c.what << ": " << codec.LastError();
    if (c.result != 0) continue;
    EXPECT_EQ(m.subject, c.subject) << c.what;
    EXPECT_EQ(m.senderAddress, c.sender) << c.what;
    EXPECT_EQ(m.body, c.body) << c.what;
    EXPECT_EQ(m.recipients.GetCount(), 0) << c.what;
  }
}

// The word holds the year since 1904 in its upper seven bits, then four bits of month and five of
// day. Values out of range are moved to the nearest usable one: 61 means 1965 and becomes 1970,
// month 15 becomes December. A zero word means no date, whatever the hour and minute say.
TEST(MailRecordDate, FromTheRecord) {
  struct Case {
    const char* what;
    MailRecordDate date;
    int32_t time;
  };
  const Case cases[] = {
      {"word 0 is no date", {0, 5, 30}, 0},
      {"a plain date", {(97 << 9) | (6 << 5) | 15, 8, 45}, LocalTime(2001, 6, 15, 8, 45)},
      {"1965 reads as 1970", {(61 << 9) | (3 << 5) | 4, 10, 20}, LocalTime(1970, 3, 4, 10, 20)},
      {"month 0 is January", {(97 << 9) | (0 << 5) | 9, 0, 0}, LocalTime(2001, 1, 9, 0, 0)},
      {"month 15 is December", {(97 << 9) | (15 << 5) | 9, 0, 0}, LocalTime(2001, 12, 9, 0, 0)},
      {"day 0 is the 1st", {(97 << 9) | (6 << 5) | 0, 0, 0}, LocalTime(2001, 6, 1, 0, 0)},
      {"the last year", {(127 << 9) | (12 << 5) | 31, 23, 59}, LocalTime(2031, 12, 31, 23, 59)},
  };
  for (const Case& c : cases) EXPECT_EQ(MailDateToTime(c.date), c.time) << c.what;
}

// In this direction nothing is moved into range. Seven bits reach 127, the year 2031; 2033 would
// need 129, so the word, hour and minute all become 0, the same as for no date.
TEST(MailRecordDate, ToTheRecord) {
  struct Case {
    const char* what;
    int32_t time;
    uint16_t word;
    uint8_t hour;
    uint8_t minute;
  };
  const Case cases[] = {
      {"no date", 0, 0, 0, 0},
      {"a plain date", LocalTime(2001, 6, 15, 8, 45), (97 << 9) | (6 << 5) | 15, 8, 45},
      {"the last year", LocalTime(2031, 12, 31, 23, 59), (127 << 9) | (12 << 5) | 31, 23, 59},
      {"a year the word cannot hold", LocalTime(2033, 1, 1, 12, 0), 0, 0, 0},
      {"before 1904", INT32_MIN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const MailRecordDate date = TimeToMailDate(c.time);
    EXPECT_EQ(date.word, c.word) << c.what;
    EXPECT_EQ(date.hour, c.hour) << c.what;
    EXPECT_EQ(date.minute, c.minute) << c.what;
  }
}

}  // namespace
}  // namespace mailcodectest
