// Mapi32.so loaded by name from the plug-in folder, as the mail conduit loads
// it, over Maildirs built here. Records are read and written by their byte
// offsets, not through our own structures.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/files/paths.h"
#include "suite/mailsys/mime_parse.h"
#include "suite/mailsys/tests/mail_fixture.h"
#include "suite/mapi32/mapi_records.h"

namespace {

using mailtest::Mail;

// Copies the value out because the packed records put pointers at offsets such as 28 and 60, where
// a direct 8-byte read would be misaligned.
template <typename T>
T Pointer(const void* base, size_t offset) {
  T p;
  std::memcpy(&p, static_cast<const char*>(base) + offset, sizeof p);
  return p;
}
uint32_t Cell(const void* base, size_t offset) {
  return Pointer<uint32_t>(base, offset);
}
// A null field becomes "(null)", so a missing string fails the comparison instead of building a
// std::string from a null pointer.
std::string Text(const void* base, size_t offset) {
  const char* p = Pointer<const char*>(base, offset);
  return p ? p : "(null)";
}

// Each test gets its own mail home and loads the library again; the calls then go through pointers
// looked up by exported name, never through linked functions.
class Mapi32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the library's names away from later loads.
    lib_ = dlopen((platform::PluginDir() + "/Mapi32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    logon_ = Sym<mapi::LogonFn>("MAPILogon");
    logoff_ = Sym<mapi::LogoffFn>("MAPILogoff");
    send_ = Sym<mapi::SendMailFn>("MAPISendMail");
    find_ = Sym<mapi::FindNextFn>("MAPIFindNext");
    read_ = Sym<mapi::ReadMailFn>("MAPIReadMail");
    delete_ = Sym<mapi::DeleteMailFn>("MAPIDeleteMail");
    resolve_ = Sym<mapi::ResolveNameFn>("MAPIResolveName");
    free_ = Sym<mapi::FreeBufferFn>("MAPIFreeBuffer");
  }
  void TearDown() override {
    // TearDown runs even when the load failed and SetUp stopped early, so lib_ may still be null.
    if (lib_) dlclose(lib_);
  }
  template <typename T>
  T Sym(const char* name) {
    void* p = dlsym(lib_, name);
    // ASSERT cannot be used in a function that returns a value. A missing name is reported and the
    // remaining lookups still run.
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<T>(p);
  }
  uint32_t LogOn() {
    uint32_t session = 0;
    // 0x1002 is kForceDownload (0x1000) with kLogonNewSession (0x2).
    EXPECT_EQ(logon_(0, "ann", "secret", 0x1002, 0, &session), 0u);
    EXPECT_NE(session, 0u);
    return session;
  }

  // Built before SetUp loads the library and destroyed after TearDown closes it.
  mailtest::MailHome home_;
  void* lib_ = nullptr;
  mapi::LogonFn logon_;
  mapi::LogoffFn logoff_;
  mapi::SendMailFn send_;
  mapi::FindNextFn find_;
  mapi::ReadMailFn read_;
  mapi::DeleteMailFn delete_;
  mapi::ResolveNameFn resolve_;
  mapi::FreeBufferFn free_;
};

// One text body and two attachments. The first file name tries to climb out of its folder and has
// to come back as plain "x"; the second is ordinary. The Disposition-Notification-To header is
// what sets the receipt flag.
const std::string kTwoFiles =
    "From: Bob Stone <bob@example.org>\nTo: Ann Lee <ann@example.org>\nCc: carol@example.org\n"
    "Subject: files\nDate: Thu, 05 Mar 1998 09:07:00 +0000\nDisposition-Notification-To: "
    "bob@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n--B\n"
    "Content-Type: text/plain\n\nbody\n--B\nContent-Type: application/octet-stream\n"
    "Content-Disposition: attachment; filename=\"../../x\"\n\none\n--B\n"
    "Content-Type: text/plain\nContent-Disposition: attachment; "
    "filename=\"notes.txt\"\n\ntwo\n--B--\n";

// The steps build on each other: the peek needs 1.a still unread, the second read then marks it,
// and the deletion of 2.b leaves 1.a as the last message.
TEST_F(Mapi32Test, WalkReadAndDeleteTheInbox) {
  // Received dates are given in local time, so the zone is fixed to make 09:07 +0000 read as
  // 09:07. tzset makes the C library take up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  home_.Deliver("1.a", kTwoFiles);
  home_.Deliver("2.b", Mail("Subject: second\n"), "S", false);
  uint32_t session = LogOn();
  char id[512];
  // An empty seed starts the walk at the first message. 0x4000 is kLongMsgId, which is why id has
  // 512 bytes.
  ASSERT_EQ(find_(session, 0, nullptr, "", 0x4000, 0, id), 0u);
  EXPECT_STREQ(id, "1.a");

  MapiMessage* msg = nullptr;
  ASSERT_EQ(read_(session, 0, id, 0x80, 0, &msg), 0u);
  EXPECT_EQ(Text(msg, 4), "files");
  EXPECT_EQ(Text(msg, 12), "body");
  EXPECT_EQ(Text(msg, 28), "1998/03/05 09:07");
  EXPECT_EQ(Cell(msg, 44), 0x1u | 0x2u);  // unread, receipt requested
  const void* from = Pointer<const void*>(msg, 48);
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(Cell(from, 4), 0u);
  EXPECT_EQ(Text(from, 8), "Bob Stone");
  EXPECT_EQ(Text(from, 16), "bob@example.org");
  ASSERT_EQ(Cell(msg, 56), 2u);
  const char* recips = Pointer<const char*>(msg, 60);
  EXPECT_EQ(Cell(recips, 4), 1u);
  EXPECT_EQ(Text(recips, 16), "ann@example.org");
  // The second recipient starts 36 bytes on, the packed size of one record.
  EXPECT_EQ(Cell(recips + 36, 4), 2u);
  EXPECT_EQ(Text(recips + 36, 16), "carol@example.org");
  ASSERT_EQ(Cell(msg, 68), 2u);
  const char* files = Pointer<const char*>(msg, 72);
  // The paths are copied into strings now, because the record's own text is gone after the free
  // but the paths are still needed to look for the files.
  std::string first = Text(files, 12), second = Text(files + 36, 12);
  EXPECT_EQ(Text(files, 20), "x");
  EXPECT_EQ(Text(files + 36, 20), "notes.txt");
  EXPECT_EQ(mailtest::ReadText(first), "one");
  EXPECT_EQ(mailtest::ReadText(second), "two");
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{"1.a"});  // peeked
  ASSERT_EQ(free_(msg), 0u);
  // Freeing the message also removes the attachment files that the read wrote out.
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));

  // Envelope only, without peek: marked read, and no files at all.
  ASSERT_EQ(read_(session, 0, id, 0x40, 0, &msg), 0u);
  EXPECT_EQ(Cell(msg, 68), 0u);
  EXPECT_EQ(Pointer<const void*>(msg, 72), nullptr);
  EXPECT_EQ(free_(msg), 0u);
  // Marking 1.a as read moved it from new to cur and added the ":2,S" suffix. The id handed out
  // earlier has no suffix, so it still names the message.
  EXPECT_EQ(home_.Files("cur"), (std::vector<std::string>{"1.a:2,S", "2.b:2,S"}));

  // Seed and result share one buffer here, so the seed must be used up before the next id is
  // written over it.
  ASSERT_EQ(find_(session, 0, nullptr, id, 0x4000, 0, id), 0u);
  EXPECT_STREQ(id, "2.b");
  ASSERT_EQ(delete_(session, 0, id, 0, 0), 0u);
  // The seed 1.a is now the last message, so the walk ends with 16, kNoMessages.
  EXPECT_EQ(find_(session, 0, nullptr, "1.a", 0x4000, 0, id), 16u);
  EXPECT_EQ(find_(session, 0, nullptr, "", 0x4000, 0, id), 0u);
  EXPECT_STREQ(id, "1.a");
  EXPECT_EQ(logoff_(session, 0, 0, 0), 0u);
  EXPECT_EQ(find_(session, 0, nullptr, "", 0x4000, 0, id), mapi::kInvalidSession);
  unsetenv("TZ");
  tzset();
}

TEST_F(Mapi32Test, SendTakesTheRecordAsLaidOutAndTheAccountAsSender) {
  setenv("TZ", "UTC", 1);
  tzset();
  uint32_t session = LogOn();
  // Copies byte by byte into place, since the offsets are not aligned. An array passed as value
  // decays to a pointer, so its address is stored and not its text.
  auto put = [](char* base, size_t offset, auto value) {
    std::memcpy(base + offset, &value, sizeof value);
  };
  // The 0xE9 byte and the CRLF must come through the sending and parsing unchanged, and so must
  // the bracketed start of the subject.
  char subject[] = "(High Priority) Lunch", note[] = "Line \xE9\r\nTwo",
       date[] = "1998/03/05 09:07";
  char mallory[] = "Mallory", malloryAt[] = "mallory@evil.org";
  char bob[] = "Bob Stone", bobAt[] = "SMTP:bob@example.org", carol[] = "Carol";
  // Zero-filled, so each field not put below counts as null or 0, fileCount among them. 36 and 80
  // are the packed record sizes.
  alignas(8) char from[36] = {}, recips[2 * 36] = {}, message[80] = {};
  put(from, 8, mallory);
  put(from, 16, malloryAt);
  put(recips, 4, uint32_t{1});
  put(recips, 8, bob);
  // The "SMTP:" in front of the address has to be gone in the message that is sent.
  put(recips, 16, bobAt);
  put(recips + 36, 4, uint32_t{2});
  put(recips + 36, 8, carol);  // no address: looked up in the address book
  put(message, 4, subject);
  put(message, 12, note);
  put(message, 28, date);
  // 2 is kReceiptRequested.
  put(message, 44, uint32_t{2});
  // This originator is ignored: the message has to leave under the address of the account that
  // logged on.
  put(message, 48, static_cast<char*>(from));
  put(message, 56, uint32_t{2});
  put(message, 60, static_cast<char*>(recips));
  ASSERT_EQ(send_(session, 0, reinterpret_cast<MapiMessage*>(message), 0, 0), 0u);

  // With -t sendmail takes the recipients from the headers, and with -oi a line holding a single
  // dot does not end the message.
  EXPECT_EQ(home_.Argv(), (std::vector<std::string>{"-t", "-oi"}));
  mailsys::ParsedMessage sent;
  ASSERT_TRUE(mailsys::ParseMessage(home_.SentToSendmail(), sent));
  EXPECT_EQ(sent.message.from.address, "ann@example.org");
  EXPECT_EQ(sent.message.subject, "(High Priority) Lunch");
  EXPECT_EQ(sent.message.body, "Line \xE9\r\nTwo");
  // 09:07 UTC on 5 March 1998: 10290 days of 86400 seconds, plus 32820.
  EXPECT_EQ(sent.message.date, 889088820);
  EXPECT_TRUE(sent.message.receiptRequested);
  ASSERT_EQ(sent.message.recipients.size(), 2u);
  EXPECT_EQ(sent.message.recipients[0].address, "bob@example.org");
  EXPECT_EQ(sent.message.recipients[1].address, "carol@example.org");
  EXPECT_EQ(sent.message.recipients[1].kind, mailsys::RecipientKind::kCc);

  // A recipient nobody knows, and records that do not hold what they say.
  char stranger[] = "Stranger";
  put(recips + 36, 8, stranger);
  EXPECT_EQ(send_(session, 0, reinterpret_cast<MapiMessage*>(message), 0, 0),
            mapi::kUnknownRecipient);
  // Only two records exist behind recips, so a count of 1001 has to be turned down before the
  // array is walked.
  put(message, 56, uint32_t{1001});
  EXPECT_EQ(send_(session, 0, reinterpret_cast<MapiMessage*>(message), 0, 0), mapi::kInvalidRecips);
  put(message, 56, uint32_t{2});
  put(message, 60, static_cast<char*>(nullptr));
  EXPECT_EQ(send_(session, 0, reinterpret_cast<MapiMessage*>(message), 0, 0), mapi::kInvalidRecips);
  // No recipients at all is an error too, even though a count of 0 agrees with the null array.
  put(message, 56, uint32_t{0});
  EXPECT_EQ(send_(session, 0, reinterpret_cast<MapiMessage*>(message), 0, 0), mapi::kInvalidRecips);
  EXPECT_EQ(send_(session, 0, nullptr, 0, 0), mapi::kInvalidMessage);
  unsetenv("TZ");
  tzset();
}

TEST_F(Mapi32Test, ResolveNameAndFreeBuffer) {
  uint32_t session = LogOn();
  MapiRecipDesc* r = nullptr;
  // The lookup ignores case, while the record carries the name as the address book spells it.
  ASSERT_EQ(resolve_(session, 0, "bob stone", 0, 0, &r), 0u);
  EXPECT_EQ(Cell(r, 4), 1u);
  EXPECT_EQ(Text(r, 8), "Bob Stone");
  EXPECT_EQ(Text(r, 16), "bob@example.org");
  EXPECT_EQ(free_(r), 0u);
  // r still holds the old address, which now matches nothing handed out. The second free must find
  // that out without reading the memory.
  EXPECT_EQ(free_(r), mapi::kFailure);  // given back once only
  int notOurs = 0;
  EXPECT_EQ(free_(&notOurs), mapi::kFailure);
  EXPECT_EQ(resolve_(session, 0, "nobody", 0, 0, &r), mapi::kUnknownRecipient);
}

TEST_F(Mapi32Test, IdsThatDoNotFitTheCallersBufferAreNotHandedOut) {
  // The id is "1" and 80 letters, 81 characters: too long for a 64-byte buffer but well within
  // 512.
  home_.Deliver("1" + std::string(80, 'l'), Mail("Subject: long\n"));
  uint32_t session = LogOn();
  char id[512];
  EXPECT_EQ(find_(session, 0, nullptr, "", 0, 0, id), 16u);  // 64-character ids only
  ASSERT_EQ(find_(session, 0, nullptr, "", 0x4000, 0, id), 0u);
  EXPECT_EQ(strlen(id), 81u);
}

TEST_F(Mapi32Test, LogonFailures) {
  uint32_t session = 0;
  EXPECT_EQ(logon_(0, "ann", "wrong", 0x1002, 0, &session), mapi::kLoginFailure);
  // An accounts file that others can read is refused, even with the right password. The mode stays
  // this way for the last call.
  chmod(home_.accounts().c_str(), 0644);
  EXPECT_EQ(logon_(0, "ann", "secret", 0x1002, 0, &session), mapi::kLoginFailure);
  // The file would still be refused here, yet the answer is kFailure: the missing output pointer
  // is noticed before the logon is tried.
  EXPECT_EQ(logon_(0, "ann", "secret", 0x1002, 0, nullptr), mapi::kFailure);
}

// A fault set for an operation must come back as the result of the matching call, with the
// operation itself not carried out.
TEST_F(Mapi32Test, EachCallGivesTheFaultSwitchsCode) {
  home_.Deliver("1.a", Mail("Subject: a\n"));
  uint32_t session = LogOn();
  char id[512] = "1.a";
  MapiMessage* msg = nullptr;
  MapiRecipDesc* r = nullptr;
  char bob[] = "bob@example.org";
  MapiRecipDesc to{0, 1, bob, bob, 0, nullptr};
  MapiMessage out{};
  out.recipCount = 1;
  out.recips = &to;
  struct Case {
    mailsys::Operation op;
    std::function<uint32_t()> call;
  } cases[] = {
      {mailsys::Operation::kFind, [&] { return find_(session, 0, nullptr, "", 0x4000, 0, id); }},
      {mailsys::Operation::kRead, [&] { return read_(session, 0, "1.a", 0x80, 0, &msg); }},
      {mailsys::Operation::kTrash, [&] { return delete_(session, 0, "1.a", 0, 0); }},
      {mailsys::Operation::kResolve, [&] { return resolve_(session, 0, "Bob Stone", 0, 0, &r); }},
      {mailsys::Operation::kSend, [&] { return send_(session, 0, &out, 0, 0); }},
      {mailsys::Operation::kLogoff, [&] { return logoff_(session, 0, 0, 0); }},
      {mailsys::Operation::kLogon,
       [&] {
         uint32_t s;
         return logon_(0, "ann", "secret", 0, 0, &s);
       }},
  };
  // Raised before each use, so the seven cases expect 101 to 107. A different code per case shows
  // up a fault left over from another one.
  uint32_t code = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(mailsys::OperationName(c.op)));
    mailsys::ClearFaults();
    mailsys::SetFault(c.op, ++code);
    EXPECT_EQ(c.call(), code);
  }
  mailsys::ClearFaults();
  // The faulted delete and the peek left 1.a in new.
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{"1.a"});
  // The faulted logoff did not end the session, so a real one still succeeds.
  EXPECT_EQ(logoff_(session, 0, 0, 0), 0u);
}

}  // namespace
