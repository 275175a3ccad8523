// vim32.so loaded by name from the plug-in folder over Maildirs built here;
// records with offsets are read by those offsets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/files/paths.h"
#include "shared/byte_order.h"
#include "suite/mailsys/mime_parse.h"
#include "suite/mailsys/tests/mail_fixture.h"
#include "suite/vim32/vim_records.h"

namespace {

using mailtest::Mail;

// Loads the plug-in afresh for each test and reaches it only through its exported names. Tests
// normally call Open for a container, Enumerate for message references and OpenMessage for a
// handle; session_ holds the session opened last.
class Vim32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here and not halfway through a test. RTLD_LOCAL
    // keeps the plug-in's names out of the global scope, so they are looked up through the handle.
    lib_ = dlopen((platform::PluginDir() + "/vim32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    ASSERT_EQ(Fn<vim::InitializeFn>("VIMInitialize")(), 0);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at its assertion, and then there is no library to end
    // or close.
    if (!lib_) return;
    // Must come before dlclose, which may unmap the code this call runs.
    Fn<vim::TerminateFn>("VIMTerminate")();
    dlclose(lib_);
  }
  // T has to match the exported function's real signature, because the cast gives the compiler
  // nothing to check it against.
  template <typename T>
  T Fn(const char* name) {
    void* p = dlsym(lib_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<T>(p);
  }
  // Each call opens a new session and overwrites session_ without closing the old one, so a test
  // that wants to close a session does it before calling this again.
  uint32_t Open() {
    uint32_t session = 0, container = 0;
    EXPECT_EQ(Fn<vim::OpenSessionFn>("VIMOpenSession")("", "ann", "secret", 0x100, 16, &session),
              0);
    EXPECT_EQ(
        Fn<vim::OpenMessageContainerFn>("VIMOpenMessageContainer")(session, nullptr, &container),
        0);
    session_ = session;
    return container;
  }
  struct Batch {
    uint16_t count, more;
    std::vector<VimRef> refs;
    std::vector<uint16_t> unread;
  };
  // Asks for up to ten messages and gets them as two parallel columns, so refs[i] and unread[i]
  // describe the same message. The count goes in as the room available and comes back as the
  // number filled; position is updated by the call, and passing it again continues the walk.
  Batch Enumerate(uint32_t container, VimRef& position) {
    Batch b;
    b.refs.resize(10);
    b.unread.resize(10);
    // The descriptors point into the vectors, so these are sized first and must not grow before
    // the call. The middle number is the size of one element: 8 bytes for a reference, 2 for an
    // unread mark.
    VimAttrDesc d[2] = {{76, 8, b.refs.data()}, {103, 2, b.unread.data()}};
    b.count = 10;
    EXPECT_EQ(Fn<vim::EnumerateMessagesFn>("VIMEnumerateMessages")(
                  container, &position, 1, 2, d, &b.count, 58, nullptr, nullptr, &b.more),
              0);
    return b;
  }
  uint32_t OpenMessage(uint32_t container, VimRef ref) {
    uint32_t handle = 0;
    EXPECT_EQ(Fn<vim::OpenMessageFn>("VIMOpenMessage")(container, ref, 0, &handle), 0);
    return handle;
  }

  mailtest::MailHome home_;
  void* lib_ = nullptr;
  uint32_t session_ = 0;
};

// The totals cover a last batch that is partly filled, one that is exactly full, and an empty
// inbox. With 20 messages the second full batch must already say that nothing follows, so no empty
// third batch is expected.
TEST_F(Vim32Test, TheInboxComesInBatchesAndTheLastOneSaysSo) {
  for (int total : {23, 20, 0}) {
    SCOPED_TRACE(total);
    // The mail folder is shared by the three rounds, so the messages of the previous round are
    // removed first.
    std::filesystem::remove_all(home_.maildir() + "/new");
    std::filesystem::create_directories(home_.maildir() + "/new");
    for (int i = 0; i < total; ++i) {
      home_.Deliver(std::to_string(1000 + i) + ".m", Mail("Subject: m\n"));
    }
    uint32_t container = Open();
    VimRef position{0, 0};
    std::vector<int> counts, mores;
    std::set<std::pair<uint32_t, uint32_t>> refs;
    // The limit turns a more flag that never clears into a failed comparison instead of an endless
    // loop.
    for (int guard = 0; guard < 10; ++guard) {
      Batch b = Enumerate(container, position);
      counts.push_back(b.count);
      mores.push_back(b.more);
      for (int i = 0; i < b.count; ++i) {
        // A set drops repeats, so its size equals the total only if no message was given twice and
        // none was left out.
        refs.insert({b.refs[i].word0, b.refs[i].word1});
        EXPECT_EQ(b.unread[i], 1);
      }
      if (!b.more) break;
    }
    std::vector<int> wantCounts = total == 23   ? std::vector<int>{10, 10, 3}
                                  : total == 20 ? std::vector<int>{10, 10}
                                                : std::vector<int>{0};
    EXPECT_EQ(counts, wantCounts);
    EXPECT_EQ(mores.back(), 0);
    EXPECT_EQ(refs.size(), static_cast<size_t>(total));
    // A finished walk gives nothing more.
    Batch after = Enumerate(container, position);
    EXPECT_EQ(after.count, 0);
    EXPECT_EQ(after.more, 0);
  }
}

TEST_F(Vim32Test, ReferencesStayFromOneSessionToTheNext) {
  home_.Deliver("1.a", Mail("Subject: a\n"));
  // The S flag is Maildir's mark for a message already seen, so this one is expected with an
  // unread value of 0.
  home_.Deliver("2.b", Mail("Subject: b\n"), "S", false);
  VimRef position{0, 0};
  Batch first = Enumerate(Open(), position);
  ASSERT_EQ(first.count, 2);
  EXPECT_EQ(first.unread[0], 1);
  EXPECT_EQ(first.unread[1], 0);
  Fn<vim::CloseSessionFn>("VIMCloseSession")(session_);
  position = {0, 0};
  Batch second = Enumerate(Open(), position);
  // Sixteen bytes are the two references of 8 bytes each; the unused slots behind them are not
  // compared.
  EXPECT_EQ(std::memcmp(first.refs.data(), second.refs.data(), 16), 0);
  // Slots that were never written hold zeros and would compare equal too, so this shows that a
  // reference was really filled in.
  EXPECT_TRUE(first.refs[0].word0 || first.refs[0].word1);
  // A position from no walk of this container is refused.
  VimRef stale{1, 0x7777};
  Batch b;
  b.refs.resize(10);
  b.unread.resize(10);
  VimAttrDesc d[2] = {{76, 8, b.refs.data()}, {103, 2, b.unread.data()}};
  uint16_t count = 10, more = 0;
  uint32_t container = Open();
  EXPECT_EQ(Fn<vim::EnumerateMessagesFn>("VIMEnumerateMessages")(container, &stale, 1, 2, d, &count,
                                                                 58, nullptr, nullptr, &more),
            vim::kBadParameter);
  // A reference takes 8 bytes, so 4 per element is refused. The walk starts from a fresh position
  // to leave the size as the only thing wrong.
  VimAttrDesc wrongSize[1] = {{76, 4, b.refs.data()}};
  VimRef start{0, 0};
  EXPECT_EQ(Fn<vim::EnumerateMessagesFn>("VIMEnumerateMessages")(
                container, &start, 1, 1, wrongSize, &count, 58, nullptr, nullptr, &more),
            vim::kBadParameter);
}

// One message that gives each check below something to find: an encoded sender name, two To
// addresses and one Cc, a priority, a receipt request, a text of eight characters, and an
// attachment whose name contains a path.
const std::string kRich =
    "From: =?ISO-8859-1?Q?Andr=E9?= <andre@example.org>\nTo: Ann Lee <ann@example.org>, "
    "bob@example.org\nCc: carol@example.org\nSubject: A long subject line\n"
    "Date: Thu, 05 Mar 1998 09:07:30 +0000\nX-Priority: 1\nDisposition-Notification-To: "
    "andre@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n--B\n"
    "Content-Type: text/plain\n\nabcdefgh\n--B\nContent-Type: application/pdf\n"
    "Content-Disposition: attachment; filename=\"../../report.pdf\"\n\n%PDF\n--B--\n";

TEST_F(Vim32Test, ReadingAMessageByItsRecords) {
  // The expected hour is the one written in the header with offset +0000, so local time has to be
  // UTC. tzset makes the C library take up the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  home_.Deliver("1.a", kRich);
  uint32_t container = Open();
  VimRef position{0, 0};
  Batch b = Enumerate(container, position);
  ASSERT_EQ(b.count, 1);
  uint32_t msg = OpenMessage(container, b.refs[0]);

  // The expected offsets fit together: the name at 264 has 1024 bytes and ends at 1288, a
  // four-byte number leads to the address at 1292, and its 1024 bytes end the record at 2316.
  alignas(4) unsigned char sender[2316];
  char subject[8];
  unsigned char dateTime[12];
  // Both start at 9, a value not expected from the call, so a field left unwritten is noticed.
  uint16_t priority = 9, receipt = 9;
  VimAttrDesc header[5] = {{34, 2316, sender},
                           {91, sizeof subject, subject},
                           {19, 12, dateTime},
                           {71, 2, &priority},
                           {79, 2, &receipt}};
  ASSERT_EQ(Fn<vim::GetMessageHeaderFn>("VIMGetMessageHeader")(msg, 5, header), 0);
  EXPECT_EQ(ReadLe32(sender), 101u);
  EXPECT_EQ(ReadLe32(sender + 4), 55u);
  EXPECT_STREQ(reinterpret_cast<char*>(sender + 264), "Andr\xE9");
  EXPECT_EQ(ReadLe32(sender + 1288), 55u);
  EXPECT_STREQ(reinterpret_cast<char*>(sender + 1292), "andre@example.org");
  EXPECT_STREQ(subject, "A long ");  // cut to the buffer, terminated
  // The year fills the upper 16 bits, then come month and day with one byte each: 5 March 1998 is
  // 0x07CE0305.
  EXPECT_EQ(ReadLe32(dateTime + 4), (1998u << 16) | (3u << 8) | 5u);
  // Hour, minute and second take the three upper bytes and the lowest stays 0: 09:07:30 is
  // 0x09071E00.
  EXPECT_EQ(ReadLe32(dateTime + 8), (9u << 24) | (7u << 16) | (30u << 8));
  // The header's X-Priority of 1 comes out as 2; the sending test below passes the same 2 to get a
  // high priority.
  EXPECT_EQ(priority, 2);
  EXPECT_EQ(receipt, 1);
  // The sender is a record of fixed size, so a short buffer is refused, while the subject above
  // was cut to fit.
  VimAttrDesc shortSender[1] = {{34, 100, sender}};
  EXPECT_EQ(Fn<vim::GetMessageHeaderFn>("VIMGetMessageHeader")(msg, 1, shortSender),
            vim::kBadParameter);

  // Items: the text, then the file by its cleaned name.
  auto items = Fn<vim::EnumerateMessageItemsFn>("VIMEnumerateMessageItems");
  VimRef at{0, 0};
  std::vector<std::array<unsigned char, 592>> seen;
  uint16_t more = 1;
  // Each call asks for one item and moves the position on. The flag starts at 1 to enter the loop,
  // and the last call may report no item, so only counted ones are kept.
  while (more) {
    std::array<unsigned char, 592> item{};
    uint16_t count = 1;
    ASSERT_EQ(
        items(msg, &at, 1, &count, reinterpret_cast<VimItem*>(item.data()), 58, nullptr, &more), 0);
    if (count) seen.push_back(item);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(ReadLe32(seen[0].data()), 62u);
  EXPECT_EQ(ReadLe32(seen[1].data()), 6u);
  EXPECT_STREQ(reinterpret_cast<char*>(seen[1].data() + 68), "report.pdf");
  EXPECT_STREQ(reinterpret_cast<char*>(seen[1].data() + 4), "application/pdf");
  VimRef textRef;
  // The reference is the last 8 of the item's 592 bytes. It is copied out because a plain byte
  // array need not be aligned for a VimRef.
  std::memcpy(&textRef, seen[0].data() + 584, 8);

  uint32_t item = 0;
  ASSERT_EQ(Fn<vim::OpenMessageItemFn>("VIMOpenMessageItem")(msg, textRef, "VIM_TEXT", 55, &item),
            0);
  auto readItem = Fn<vim::ReadMessageItemFn>("VIMReadMessageItem");
  std::string text;
  char chunk[4];
  // A chunk of 4 bytes holds three characters and the terminator, so the eight characters need at
  // least three reads. The loop ends when the call leaves size at 0, and the guard stops it if
  // that never happens.
  for (int guard = 0; guard < 20; ++guard) {
    VimReadBuffer rb{sizeof chunk, chunk, 99, 0};
    ASSERT_EQ(readItem(item, &rb), 0);
    ASSERT_LE(rb.returned, 3u);
    EXPECT_EQ(chunk[rb.returned], '\0');
    text.append(chunk, rb.returned);
    if (rb.size == 0) break;
  }
  EXPECT_EQ(text, "abcdefgh");
  // A buffer of size 0 has no room even for the terminator, so it is refused and not answered with
  // an empty text.
  VimReadBuffer empty{0, chunk, 0, 0};
  EXPECT_EQ(readItem(item, &empty), vim::kBadParameter);
  Fn<vim::CloseMessageItemFn>("VIMCloseMessageItem")(item);

  auto recips = Fn<vim::EnumerateMessageRecipientsFn>("VIMEnumerateMessageRecipients");
  std::vector<unsigned char> record(2316 * 3);
  // Class 97 gives the two To addresses and 10 the one Cc. Class 9 has nobody in this message, and
  // that is a success with count 0, not an error.
  for (auto [cls, want] : {std::pair{97u, 2}, {10u, 1}, {9u, 0}}) {
    VimRef pos{0, 0};
    VimAttrDesc d[1] = {{75, 2316, record.data()}};
    uint16_t count = 3, more2 = 9;
    ASSERT_EQ(recips(msg, cls, &pos, 1, 1, d, &count, &more2), 0);
    EXPECT_EQ(count, want) << cls;
    EXPECT_EQ(more2, 0);
  }
  VimRef pos{0, 0};
  VimAttrDesc d[1] = {{75, 2316, record.data()}};
  uint16_t count = 3, more2;
  ASSERT_EQ(recips(msg, 97, &pos, 1, 1, d, &count, &more2), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 264), "Ann Lee");
  // The second record begins 2316 bytes in, and its address lies 1292 bytes after that.
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 2316 + 1292), "bob@example.org");
  EXPECT_EQ(Fn<vim::CloseMessageFn>("VIMCloseMessage")(msg), 0);
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{"1.a"});  // opening does not mark read

  ASSERT_EQ(Fn<vim::MarkMessageAsReadFn>("VIMMarkMessageAsRead")(container, b.refs[0]), 0);
  EXPECT_EQ(Fn<vim::SetMessageCategoryFn>("VIMSetMessageCategory")(container, b.refs[0], "Work"),
            vim::kNotSupported);
  // Unlike "Work", which is refused just above, "Trash" is carried out on the mail file itself.
  ASSERT_EQ(Fn<vim::SetMessageCategoryFn>("VIMSetMessageCategory")(container, b.refs[0], "Trash"),
            0);
  // The file has moved to cur with both flags: S from marking it read and T from the trash, in the
  // alphabetical order Maildir uses. A message flagged this way is no longer listed, as the empty
  // enumeration below shows.
  EXPECT_EQ(home_.Files("cur"), std::vector<std::string>{"1.a:2,ST"});
  position = {0, 0};
  EXPECT_EQ(Enumerate(container, position).count, 0);
  // The time zone belongs to the whole process, so it is put back for the tests that follow.
  unsetenv("TZ");
  tzset();
}

TEST_F(Vim32Test, BuildingAndSendingAMessage) {
  Open();
  uint32_t msg = 0;
  EXPECT_EQ(Fn<vim::CreateMessageFn>("VIMCreateMessage")(session_, "VIM_FAX", &msg),
            vim::kBadParameter);
  ASSERT_EQ(Fn<vim::CreateMessageFn>("VIMCreateMessage")(session_, "VIM_MAIL", &msg), 0);
  auto header = Fn<vim::SetMessageHeaderFn>("VIMSetMessageHeader");
  // The space ends the hex escape; a letter from a to f directly after E9 would be read as part of
  // it.
  const char subject[] = "Lunch\xE9 and more";
  ASSERT_EQ(header(msg, 91, 6, subject), 0);  // the size counts, no NUL needed
  // These are four bytes wide but only two are passed on; on a little-endian machine the first two
  // hold the value.
  uint32_t two = 2, one = 1;
  ASSERT_EQ(header(msg, 71, 2, &two), 0);
  ASSERT_EQ(header(msg, 79, 2, &one), 0);
  ASSERT_EQ(header(msg, 59, 2, &one), 0);

  auto recipient = Fn<vim::SetMessageRecipientFn>("VIMSetMessageRecipient");
  // Builds a recipient with the same offsets that the reading test checks, all other bytes being
  // zero.
  auto record = [](const char* name, const char* address) {
    std::vector<unsigned char> r(2316);
    PutLe32(r.data(), 101);
    PutLe32(r.data() + 4, 55);
    std::strcpy(reinterpret_cast<char*>(r.data() + 264), name);
    PutLe32(r.data() + 1288, 55);
    std::strcpy(reinterpret_cast<char*>(r.data() + 1292), address);
    return r;
  };
  auto gateway = record("Bob Stone", "bob@example.org at Internet-Mail");
  auto byName = record("Carol", "");
  auto unknown = record("Nobody", "");
  auto unterminated = record("", "");
  // Fills the address field up to the record's last byte, 1292 + 1024 = 2316, so there is no
  // terminator to find inside the record.
  std::memset(unterminated.data() + 1292, 'a', 1024);
  ASSERT_EQ(recipient(msg, 97, reinterpret_cast<VimRecipient*>(gateway.data())), 0);
  ASSERT_EQ(recipient(msg, 10, reinterpret_cast<VimRecipient*>(byName.data())), 0);
  EXPECT_EQ(recipient(msg, 97, reinterpret_cast<VimRecipient*>(unknown.data())), vim::kNotFound);
  EXPECT_EQ(recipient(msg, 97, reinterpret_cast<VimRecipient*>(unterminated.data())),
            vim::kNotFound);
  EXPECT_EQ(recipient(msg, 42, reinterpret_cast<VimRecipient*>(gateway.data())),
            vim::kBadParameter);
  const char body[] = "Hi\r\nthere";
  // The 9 counts two characters, the line break of two and five more, without the terminator.
  VimText text{9, body};
  ASSERT_EQ(
      Fn<vim::SetMessageItemFn>("VIMSetMessageItem")(msg, 62, "VIM_UNWRAPPED_TEXT", 0, 0, &text),
      0);

  home_.FailSendmail();
  // A failed send must not use up the message: once the failure is lifted, the same handle is sent
  // again with nothing set anew.
  EXPECT_NE(Fn<vim::SendMessageFn>("VIMSendMessage")(msg, nullptr, 0), 0);
  std::filesystem::remove(home_.sendmail() + ".fail");
  ASSERT_EQ(Fn<vim::SendMessageFn>("VIMSendMessage")(msg, nullptr, 0),
            0);  // still open after the failure
  // A successful send ends the message, so its handle is no longer valid and closing it is
  // refused.
  EXPECT_EQ(Fn<vim::CloseMessageFn>("VIMCloseMessage")(msg), vim::kBadParameter);

  mailsys::ParsedMessage sent;
  // The checks read the mail as sendmail received it, so they cover what really went out and not
  // only what the calls answered.
  ASSERT_TRUE(mailsys::ParseMessage(home_.SentToSendmail(), sent));
  EXPECT_EQ(sent.message.from.address, "ann@example.org");
  EXPECT_EQ(sent.message.subject, "Lunch\xE9");
  EXPECT_EQ(sent.message.priority, mailsys::Priority::kHigh);
  EXPECT_TRUE(sent.message.receiptRequested);
  EXPECT_EQ(sent.message.body, "Hi\r\nthere\r\n");  // a mail text ends its last line
  // The three refused recipients must have left nothing behind in the message.
  ASSERT_EQ(sent.message.recipients.size(), 2u);
  EXPECT_EQ(sent.message.recipients[0].address, "bob@example.org");
  EXPECT_EQ(sent.message.recipients[1].address, "carol@example.org");
  EXPECT_EQ(sent.message.recipients[1].kind, mailsys::RecipientKind::kCc);
}

TEST_F(Vim32Test, AddressBookLookUp) {
  Open();
  // The rows lie one after another in memory, so the array serves as a column of ten elements of
  // 256 bytes.
  char names[10][256] = {};
  VimAttrDesc d[1] = {{53, 256, names}};
  VimRef pos{0, 0};
  uint16_t count = 10, more = 9;
  ASSERT_EQ(Fn<vim::EnumerateAddressBooksFn>("VIMEnumerateAddressBooks")(session_, &pos, 1, 1, d,
                                                                         &count, &more),
            0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(more, 0);
  uint32_t book = 0;
  ASSERT_EQ(Fn<vim::OpenAddressBookFn>("VIMOpenAddressBook")(session_, names[0], &book), 0);
  auto match = Fn<vim::MatchAddressBookFn>("VIMMatchAddressBook");
  VimRef entry{};
  EXPECT_EQ(match(book, nullptr, 0, 0, 73, "nobody", 36, &entry, nullptr), vim::kNotFound);
  // The lower-case text finds the entry whose name is "Carol".
  ASSERT_EQ(match(book, nullptr, 0, 0, 73, "carol", 36, &entry, nullptr), 0);
  std::vector<unsigned char> record(2316);
  // The two attributes land where a recipient record keeps them: 1024 bytes of name at 264, then
  // 1028 bytes at 1288 made of a four-byte number and 1024 bytes of address.
  VimAttrDesc attrs[2] = {{53, 1024, record.data() + 264}, {1, 1028, record.data() + 1288}};
  ASSERT_EQ(
      Fn<vim::GetABEntryAttributesFn>("VIMGetABEntryAttributes")(book, entry, nullptr, 2, attrs),
      0);
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 264), "Carol");
  EXPECT_EQ(ReadLe32(record.data() + 1288), 55u);
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 1292), "carol@example.org");
  VimRef beyond{99, 0};
  EXPECT_EQ(
      Fn<vim::GetABEntryAttributesFn>("VIMGetABEntryAttributes")(book, beyond, nullptr, 2, attrs),
      vim::kBadParameter);
  EXPECT_EQ(Fn<vim::CloseAddressBookFn>("VIMCloseAddressBook")(book), 0);

  char path[16], name[3];
  ASSERT_EQ(Fn<vim::GetDefaultSessionInfoFn>("VIMGetDefaultSessionInfo")(16, path, 3, name), 0);
  EXPECT_STREQ(path, "");
  EXPECT_STREQ(name, "an");  // "ann", cut to the buffer and ended
}

// Each case spoils one argument of an otherwise usable call and expects vim::kBadParameter.
// Afterwards an address that does not fit is set against a name that is merely cut.
TEST_F(Vim32Test, ValuesThatDoNotHoldWhatTheySayAreRefused) {
  home_.Deliver("1.a", Mail("Subject: a\n"));
  uint32_t container = Open();
  VimRef position{0, 0};
  VimRef ref = Enumerate(container, position).refs[0];
  uint32_t msg = OpenMessage(container, ref);
  char buffer[2400] = {};
  uint16_t count = 1, more = 0;
  VimRef beyond{5, 0};
  VimItem item;
  std::vector<unsigned char> rec(2316);
  uint32_t out = 0;
  // This message is being built, while msg was opened for reading; the cases need both kinds, as
  // setting a header is refused on the second.
  ASSERT_EQ(Fn<vim::CreateMessageFn>("VIMCreateMessage")(session_, "VIM_MAIL", &out), 0);
  // The size claims 1,048,577 bytes but the buffer has 2400, so the call has to refuse it before
  // reading the text.
  VimText huge{(1u << 20) + 1, buffer};
  struct Case {
    const char* what;
    std::function<vim::Status()> call;
  } cases[] = {
      {"subject of size 0",
       [&] {
         VimAttrDesc d{91, 0, buffer};
         return Fn<vim::GetMessageHeaderFn>("VIMGetMessageHeader")(msg, 1, &d);
       }},
      {"priority of one byte",
       [&] {
         VimAttrDesc d{71, 1, buffer};
         return Fn<vim::GetMessageHeaderFn>("VIMGetMessageHeader")(msg, 1, &d);
       }},
      {"date of 8 bytes",
       [&] {
         VimAttrDesc d{19, 8, buffer};
         return Fn<vim::GetMessageHeaderFn>("VIMGetMessageHeader")(msg, 1, &d);
       }},
      {"header without a value",
       [&] {
         VimAttrDesc d{91, 10, nullptr};
         return Fn<vim::GetMessageHeaderFn>("VIMGetMessageHeader")(msg, 1, &d);
       }},
      {"items past the end",
       [&] {
         return Fn<vim::EnumerateMessageItemsFn>("VIMEnumerateMessageItems")(
             msg, &beyond, 1, &count, &item, 58, nullptr, &more);
       }},
      {"recipient record of another size",
       [&] {
         VimRef p{0, 0};
         VimAttrDesc d{75, 1024, rec.data()};
         return Fn<vim::EnumerateMessageRecipientsFn>("VIMEnumerateMessageRecipients")(
             msg, 97, &p, 1, 1, &d, &count, &more);
       }},
      {"recipients past the end",
       [&] {
         VimAttrDesc d{75, 2316, rec.data()};
         return Fn<vim::EnumerateMessageRecipientsFn>("VIMEnumerateMessageRecipients")(
             msg, 97, &beyond, 1, 1, &d, &count, &more);
       }},
      {"a text beyond any mail",
       [&] {
         return Fn<vim::SetMessageItemFn>("VIMSetMessageItem")(out, 62, "VIM_UNWRAPPED_TEXT", 0, 0,
                                                               &huge);
       }},
      {"a header into a read message",
       [&] { return Fn<vim::SetMessageHeaderFn>("VIMSetMessageHeader")(msg, 91, 1, "x"); }},
      {"a book name of size 0",
       [&] {
         VimRef p{0, 0};
         VimAttrDesc d{53, 0, buffer};
         return Fn<vim::EnumerateAddressBooksFn>("VIMEnumerateAddressBooks")(session_, &p, 1, 1, &d,
                                                                             &count, &more);
       }},
      {"a message of no container",
       [&] {
         uint32_t h;
         return Fn<vim::OpenMessageFn>("VIMOpenMessage")(container + 100, ref, 0, &h);
       }},
      {"a capability answer of 2 bytes",
       [&] { return Fn<vim::QueryCapabilityFn>("VIMQueryCapability")(106, 2, buffer); }},
  };
  // The description is printed with a failure, as the loop alone would not tell which case broke.
  for (const Case& c : cases) EXPECT_EQ(c.call(), vim::kBadParameter) << c.what;
  uint32_t book = 0;
  ASSERT_EQ(
      Fn<vim::OpenAddressBookFn>("VIMOpenAddressBook")(session_, "Personal Address Book", &book),
      0);
  VimRef entry{1, 0};
  // Four bytes would hold the leading number and nothing of the address, so this is refused
  // instead of being cut like the name below.
  VimAttrDesc shortAddress{1, 4, buffer};
  EXPECT_EQ(Fn<vim::GetABEntryAttributesFn>("VIMGetABEntryAttributes")(book, entry, nullptr, 1,
                                                                       &shortAddress),
            vim::kBadParameter);
  VimAttrDesc smallName{53, 4, buffer};
  ASSERT_EQ(Fn<vim::GetABEntryAttributesFn>("VIMGetABEntryAttributes")(book, entry, nullptr, 1,
                                                                       &smallName),
            0);
  EXPECT_STREQ(buffer, "Bob");  // "Bob Stone" cut to the field and ended
}

// For six operations a fault is switched on, and the call that depends on it must hand back
// exactly that code. Opening the session and finding the message come first, since they would fail
// under some of these faults.
TEST_F(Vim32Test, EachCallGivesTheFaultSwitchsCode) {
  home_.Deliver("1.a", Mail("Subject: a\n"));
  uint32_t container = Open();
  VimRef position{0, 0};
  VimRef ref = Enumerate(container, position).refs[0];
  std::vector<unsigned char> rec(2316);
  // Only the name is filled in, so the recipient call has to look it up and thereby reaches the
  // kResolve fault.
  std::strcpy(reinterpret_cast<char*>(rec.data() + 264), "Carol");
  struct Case {
    mailsys::Operation op;
    std::function<vim::Status()> call;
  } cases[] = {
      {mailsys::Operation::kFind,
       [&] {
         VimRef p{0, 0};
         return Enumerate(container, p).count == 0 ? vim::Status{0} : vim::Status{1};
       }},
      {mailsys::Operation::kRead,
       [&] {
         uint32_t h;
         return Fn<vim::OpenMessageFn>("VIMOpenMessage")(container, ref, 0, &h);
       }},
      {mailsys::Operation::kMarkRead,
       [&] { return Fn<vim::MarkMessageAsReadFn>("VIMMarkMessageAsRead")(container, ref); }},
      {mailsys::Operation::kTrash,
       [&] {
         return Fn<vim::SetMessageCategoryFn>("VIMSetMessageCategory")(container, ref, "Trash");
       }},
      {mailsys::Operation::kLogon,
       [&] {
         uint32_t s;
         return Fn<vim::OpenSessionFn>("VIMOpenSession")("", "ann", "secret", 0, 16, &s);
       }},
      {mailsys::Operation::kResolve,
       [&] {
         uint32_t m;
         Fn<vim::CreateMessageFn>("VIMCreateMessage")(session_, "VIM_MAIL", &m);
         return Fn<vim::SetMessageRecipientFn>("VIMSetMessageRecipient")(
             m, 97, reinterpret_cast<VimRecipient*>(rec.data()));
       }},
  };
  uint16_t code = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(mailsys::OperationName(c.op)));
    // Clearing first leaves one faulty operation at a time. The codes run from 201 to 206, so a
    // code kept from an earlier case would not match.
    mailsys::ClearFaults();
    mailsys::SetFault(c.op, ++code);
    // Enumerate itself expects a result of 0, which a fault rules out, so the call is written out
    // here and compared with the code.
    if (c.op == mailsys::Operation::kFind) {
      Batch b;
      b.refs.resize(10);
      b.unread.resize(10);
      VimAttrDesc d[2] = {{76, 8, b.refs.data()}, {103, 2, b.unread.data()}};
      VimRef p{0, 0};
      uint16_t count = 10, more = 0;
      EXPECT_EQ(Fn<vim::EnumerateMessagesFn>("VIMEnumerateMessages")(container, &p, 1, 2, d, &count,
                                                                     58, nullptr, nullptr, &more),
                code);
    } else {
      EXPECT_EQ(c.call(), code);
    }
  }
  // The fixture's TearDown does not clear faults, so the last one is taken back here.
  mailsys::ClearFaults();
  // The message still lies in new without flags: the failed marking and trashing must not have
  // touched the file.
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{"1.a"});
}

}  // namespace
