// The provider against Maildirs built here: the walk, flags, reads, private
// attachment copies, the accounts file, sending and the fault switches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "suite/mailsys/address_book.h"
#include "suite/mailsys/mime_parse.h"
#include "suite/mailsys/session.h"
#include "suite/mailsys/tests/mail_fixture.h"

namespace mailsys {
namespace {

using mailtest::Mail;

// The fixture is built anew for each test, so every test starts with its own home_ and mail
// delivered in one test is not seen by the next. The fault switches and environment variables are
// not part of it; tests that set those must undo them themselves.
class SessionTest : public ::testing::Test {
 protected:
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // with a result. A failed logon is therefore recorded, but the test goes on with whatever s
  // holds.
  std::unique_ptr<Session> LogOn() {
    std::unique_ptr<Session> s;
    Status st = Session::Logon("ann", "secret", s);
    EXPECT_TRUE(st.ok()) << st.detail;
    return s;
  }
  mailtest::MailHome home_;
};

// A text body and two attachments. The first name tries to climb out of its folder and shrinks to
// "x", which is also the name of the second, so one mail tests both the cleaning of names and
// their collision.
const std::string kAttached =
    "From: bob@example.org\nSubject: files\nMIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nbody\n"
    "--B\nContent-Type: application/octet-stream\nContent-Disposition: attachment; "
    "filename=\"../../x\"\n\nfirst\n--B\nContent-Type: application/octet-stream\n"
    "Content-Disposition: attachment; filename=\"x\"\n\nsecond\n--B--\n";

TEST_F(SessionTest, InboxIsNewAndCurWithoutTrashSortedByStableId) {
  // Delivered out of id order, so the sorted result below can't come from the order of arrival.
  // The three with flags and false land in cur/, as the listing further down shows.
  home_.Deliver("300.a.host", Mail("Subject: c\n"));
  home_.Deliver("100.a.host", Mail("Subject: a\n"), "S", false);
  home_.Deliver("200.a.host", Mail("Subject: b\n"), "ST", false);
  home_.Deliver("150.a.host", Mail("Subject: d\n"), "FS", false);
  auto s = LogOn();
  std::vector<std::string> ids;
  // An empty id starts the walk. The same string then serves as seed and result, so each call
  // continues after the id that the last one returned.
  std::string id;
  while (s->NextMessage(id, kMaxIdBytes, id).ok()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"100.a.host", "150.a.host", "300.a.host"}));
  // The call that ends the walk also clears the result, so the last id can't be mistaken for
  // another find.
  EXPECT_TRUE(id.empty());

  // Marked read: the file moves to cur/ with S, the id stays.
  ASSERT_TRUE(s->MarkRead("300.a.host").ok());
  // Both folders are compared whole, so a copy left behind in new/ would show as well as a missing
  // file in cur/.
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{});
  EXPECT_EQ(home_.Files("cur"), (std::vector<std::string>{"100.a.host:2,S", "150.a.host:2,FS",
                                                          "200.a.host:2,ST", "300.a.host:2,S"}));
  // Trashing keeps the file in cur/ and adds T to its flags in letter order: FS becomes FST. The
  // message then drops out of the walk, so the next one after 100 is 300, past 150 and 200, which
  // both carry T.
  ASSERT_TRUE(s->Trash("150.a.host").ok());
  EXPECT_TRUE(std::filesystem::exists(home_.maildir() + "/cur/150.a.host:2,FST"));
  ASSERT_TRUE(s->NextMessage("100.a.host", kMaxIdBytes, id).ok());
  EXPECT_EQ(id, "300.a.host");
  // A seed that is gone still finds the one after it.
  ASSERT_TRUE(s->NextMessage("120", kMaxIdBytes, id).ok());
  // No message "120" was delivered. The seed is a place in the sort order and not a key to look
  // up: 150 and 200 follow it but are trashed, which leaves 300.
  EXPECT_EQ(id, "300.a.host");
  EXPECT_EQ(s->NextMessage("300.a.host", kMaxIdBytes, id).error, Error::kNoMoreMessages);
}

TEST_F(SessionTest, IdsACallerCouldNotHoldAreSkippedAndBadIdsRefused) {
  // This id is exactly 100 bytes long and sorts before "2short", so a walk that didn't skip it
  // would return it first.
  home_.Deliver("1" + std::string(99, 'l'), Mail("Subject: long\n"));
  home_.Deliver("2short", Mail("Subject: short\n"));
  auto s = LogOn();
  std::string id;
  // With room for 63 bytes the long id is passed over and not cut, since a cut id would name no
  // message. With room for exactly 100 it is returned whole.
  ASSERT_TRUE(s->NextMessage("", 63, id).ok());
  EXPECT_EQ(id, "2short");
  ASSERT_TRUE(s->NextMessage("", 100, id).ok());
  EXPECT_EQ(id.size(), 100u);
  MailMessage m;
  std::string tooLong(2000, 'i');
  // An empty id is a valid seed for NextMessage but not a message to read or mark. tooLong is a
  // named variable because the list holds only a pointer to its text.
  for (const char* bad : {"../new/short", "", "..", "a/b", tooLong.c_str()}) {
    // kBadId means the id is refused for its form; a well-formed id without a message gives
    // kNoMessage, as "3.x" does in the next test.
    EXPECT_EQ(s->Read(bad, {}, m).error, Error::kBadId) << bad;
    EXPECT_EQ(s->MarkRead(bad).error, Error::kBadId) << bad;
  }
}

TEST_F(SessionTest, ReadTakesTheDateFromTheMessageAndPeekLeavesItUnread) {
  home_.Deliver("1.x", Mail("Subject: dated\nDate: Thu, 05 Mar 1998 09:07:00 +0000\n", "a\nb\n"));
  home_.Deliver("2.x", Mail("Subject: undated\n"));
  auto s = LogOn();
  MailMessage m;
  ASSERT_TRUE(s->Read("1.x", {.peek = true}, m).ok());
  // The seconds since 1970 for the Date header: 10290 days make 889056000, and 09:07 adds 32820.
  EXPECT_EQ(m.date, 889088820);  // the file's own time is 1971
  // Bodies come back with CR LF line ends, though the file holds bare LF.
  EXPECT_EQ(m.body, "a\r\nb\r\n");
  EXPECT_TRUE(m.unread);
  // After a peek both files are still in new/, which is what keeps a message unread.
  EXPECT_EQ(home_.Files("new"), (std::vector<std::string>{"1.x", "2.x"}));
  ASSERT_TRUE(s->Read("2.x", {}, m).ok());
  // Without a Date header the date is 0 and is not filled in from the file's time.
  EXPECT_EQ(m.date, 0);
  EXPECT_TRUE(m.unread);  // as it was before this read
  // A read without peek marks the message, so its file moves to cur/ with S.
  EXPECT_EQ(home_.Files("cur"), std::vector<std::string>{"2.x:2,S"});
  EXPECT_EQ(s->Read("3.x", {}, m).error, Error::kNoMessage);
  // A message file far beyond any mail is not read (sparse: it costs nothing).
  std::string huge = home_.Deliver("4.x", "");
  // One byte over the limit, so the check fails if the bound shifts upward even slightly.
  std::filesystem::resize_file(huge, kMaxMessageFileBytes + 1);
  EXPECT_EQ(s->Read("4.x", {}, m).error, Error::kIo);
}

TEST_F(SessionTest, AttachmentsArePrivateCopiesWithCleanNames) {
  home_.Deliver("1.x", kAttached);
  auto s = LogOn();
  MailMessage m;
  ASSERT_TRUE(s->Read("1.x", {.peek = true}, m).ok());
  ASSERT_EQ(m.attachments.size(), 2u);
  std::string folder = s->privateFolder();
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // Only the owner may enter the folder, and the files in it are 0600, so other users can't read
  // the copies.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const Attachment& a : m.attachments) {
    EXPECT_TRUE(a.path.starts_with(folder + "/")) << a.path;
    EXPECT_TRUE(s->IsPrivateCopy(a.path));
    ASSERT_EQ(stat(a.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Two steps up from a copy lead back to the folder, so every copy sits in a directory one
    // level below it. That leaves room for two files that are both called "x".
    EXPECT_EQ(platform::DirName(platform::DirName(a.path)), folder);
  }
  EXPECT_EQ(m.attachments[0].fileName, "x");
  EXPECT_EQ(mailtest::ReadText(m.attachments[0].path), "first");
  EXPECT_NE(m.attachments[0].path, m.attachments[1].path);  // equal names never meet
  EXPECT_EQ(mailtest::ReadText(m.attachments[1].path), "second");
  // An existing mail file is still no private copy, because it lies outside the folder.
  EXPECT_FALSE(s->IsPrivateCopy(home_.maildir() + "/new/1.x"));
  // This path begins with the folder's name yet leads out of it through "..", so comparing the
  // start of the text would not be enough.
  EXPECT_FALSE(s->IsPrivateCopy(folder + "/../x"));

  // Envelope only: no body, no files at all.
  MailMessage envelope;
  ASSERT_TRUE(s->Read("1.x", {.envelopeOnly = true, .peek = true}, envelope).ok());
  EXPECT_TRUE(envelope.attachments.empty());
  EXPECT_TRUE(envelope.body.empty());

  // Releasing a message whose paths are not ours deletes nothing.
  MailMessage foreign;
  // A message put together by hand that points at the mail file itself. Release must go by where a
  // path lies and not by the fact that it is listed as an attachment.
  foreign.attachments.push_back({"x", "", home_.maildir() + "/new/1.x"});
  s->ReleaseAttachments(foreign);
  EXPECT_TRUE(std::filesystem::exists(home_.maildir() + "/new/1.x"));

  s->ReleaseAttachments(m);
  EXPECT_FALSE(std::filesystem::exists(m.attachments[0].path));
  // Reading again makes fresh copies, so that Logoff has something to remove.
  ASSERT_TRUE(s->Read("1.x", {.peek = true}, m).ok());
  ASSERT_TRUE(s->Logoff().ok());
  EXPECT_FALSE(std::filesystem::exists(folder));

  // A session that ends without its logoff going through leaves no copies either.
  ASSERT_TRUE(s->Read("1.x", {.peek = true}, m).ok());
  // The folder is asked for again, because Logoff removed the former one and the read after it
  // needed a place for its copies.
  folder = s->privateFolder();
  // The fault makes Logoff fail, so the clean-up is left to the destructor that reset() runs.
  // ClearFaults follows because the switches are not tied to this session.
  SetFault(Operation::kLogoff, 9);
  EXPECT_FALSE(s->Logoff().ok());
  s.reset();
  ClearFaults();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(SessionTest, AccountsFileMustBePrivate) {
  std::unique_ptr<Session> s;
  // A wrong password and an unknown account are told apart here; the layer above turns both into
  // the same login failure.
  EXPECT_EQ(Session::Logon("ann", "wrong", s).error, Error::kBadPassword);
  EXPECT_EQ(Session::Logon("nobody", "", s).error, Error::kNoAccount);
  EXPECT_TRUE(Session::Logon("", "secret", s).ok());  // the first account
  EXPECT_EQ(s->account().name, "ann");
  // Read access for the group, for others and for both: each is enough to refuse the file even
  // though the password is right.
  for (unsigned mode : {0640u, 0604u, 0644u}) {
    chmod(home_.accounts().c_str(), mode);
    Status st = Session::Logon("ann", "secret", s);
    EXPECT_EQ(st.error, Error::kAccountsFileUnsafe) << std::oct << mode;
    EXPECT_NE(st.detail.find("0600"), std::string::npos);
  }
  // A link in its place, or a file too large for any accounts file, is not read.
  chmod(home_.accounts().c_str(), 0600);
  std::string real = home_.home() + "/elsewhere.ini";
  std::filesystem::rename(home_.accounts(), real);
  std::filesystem::create_symlink(real, home_.accounts());
  // The link points to the same file with mode 0600, so it is the link itself that is refused and
  // not what it leads to.
  EXPECT_EQ(Session::Logon("ann", "secret", s).error, Error::kIo);
  std::filesystem::remove(home_.accounts());
  std::filesystem::rename(real, home_.accounts());
  // 1 MiB and one byte. Growing the file leaves the accounts at its start and its mode as they
  // were.
  std::filesystem::resize_file(home_.accounts(), (size_t{1} << 20) + 1);
  EXPECT_EQ(Session::Logon("ann", "secret", s).error, Error::kIo);
}

TEST_F(SessionTest, SendHandsTheMessageToSendmailAsTheAccountAndKeepsACopy) {
  auto s = LogOn();
  OutgoingMail mail;
  // Windows-1252 bytes: 0xE9 is an accented e and 0x80 the euro sign. The latter, like the quotes
  // 0x93 and 0x94 in the body, has a code point that differs from its byte value, so the
  // conversion table is put to use.
  mail.subject = "Caf\xE9 \x80";
  mail.body = "Line one \x93q\x94\r\nLine two \xE9\r\n";
  // The last entry names another sender. The mail must still go out as the account, and the checks
  // below expect three recipients and no trace of that name.
  mail.recipients = {{RecipientKind::kTo, "Bob Stone", "bob@example.org"},
                     {RecipientKind::kCc, "Andr\xE9", "andre@example.org"},
                     {RecipientKind::kBcc, "", "hidden@example.org"},
                     {RecipientKind::kOriginator, "Mallory", "mallory@evil.org"}};
  mail.date = 889088820;
  mail.priority = Priority::kHigh;
  mail.receiptRequested = true;
  ASSERT_TRUE(s->Send(mail).ok());
  // -t makes sendmail take the recipients from the headers, so no address appears on the command
  // line. -oi keeps a line with a single dot from ending the message.
  EXPECT_EQ(home_.Argv(), (std::vector<std::string>{"-t", "-oi"}));
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  ParsedMessage sent;
  ASSERT_TRUE(ParseMessage(home_.SentToSendmail(), sent));
  EXPECT_EQ(sent.message.from.address, "ann@example.org");
  EXPECT_EQ(sent.message.from.name, "Ann Lee");
  EXPECT_EQ(sent.message.subject, mail.subject);
  EXPECT_EQ(sent.message.body, mail.body);  // Windows-1252 there and back
  EXPECT_EQ(sent.message.date, mail.date);
  EXPECT_EQ(sent.message.priority, Priority::kHigh);
  EXPECT_TRUE(sent.message.receiptRequested);
  ASSERT_EQ(sent.message.recipients.size(), 3u);
  EXPECT_EQ(sent.message.recipients[1].name, "Andr\xE9");
  // Bcc has to be in the text handed over, since with -t sendmail learns of that recipient from
  // nowhere else.
  EXPECT_EQ(sent.message.recipients[2].kind, RecipientKind::kBcc);
  EXPECT_EQ(home_.SentToSendmail().find("mallory"), std::string::npos);

  std::vector<std::string> sentCopies;
  for (const auto& e : std::filesystem::directory_iterator(home_.maildir() + "/.Sent/cur")) {
    sentCopies.push_back(e.path().filename());
  }
  ASSERT_EQ(sentCopies.size(), 1u);
  // The copy is stored with S, so one's own mail doesn't count as unread.
  EXPECT_TRUE(sentCopies[0].ends_with(":2,S"));
  EXPECT_EQ(mailtest::ReadText(home_.maildir() + "/.Sent/cur/" + sentCopies[0]),
            home_.SentToSendmail());
  // The inbox does not see the sent copy.
  std::string id;
  EXPECT_EQ(s->NextMessage("", kMaxIdBytes, id).error, Error::kNoMoreMessages);
}

TEST_F(SessionTest, AFailedSendmailIsAFailedSendWithoutACopy) {
  auto s = LogOn();
  home_.FailSendmail();
  OutgoingMail mail;
  mail.recipients = {{RecipientKind::kTo, "", "bob@example.org"}};
  EXPECT_EQ(s->Send(mail).error, Error::kSendFailed);
  // Not even the folder for sent mail is made when sendmail fails, so no copy can suggest that the
  // mail went out.
  EXPECT_FALSE(std::filesystem::exists(home_.maildir() + "/.Sent"));
  mail.recipients.clear();
  // sendmail is still set to fail, yet the error is a different one: an empty recipient list is
  // reported as such.
  EXPECT_EQ(s->Send(mail).error, Error::kUnknownRecipient);
}

TEST_F(SessionTest, ASendmailThatStopsReadingIsAFailureNotTheEndOfTheCaller) {
  // This sendmail reports success without reading its input, so its exit code alone can't show
  // that the message was lost.
  mailtest::WriteText(home_.sendmail(), "#!/bin/sh\nexit 0\n");
  auto s = LogOn();
  OutgoingMail mail;
  mail.recipients = {{RecipientKind::kTo, "", "bob@example.org"}};
  // 1 MiB is far more than a pipe holds by default, so the writer meets the closed end. Unhandled,
  // SIGPIPE would then kill the calling process, here the test itself.
  mail.body = std::string(1 << 20, 'x');
  Status st = s->Send(mail);
  EXPECT_EQ(st.error, Error::kSendFailed);
  EXPECT_NE(st.detail.find("did not take"), std::string::npos) << st.detail;
  std::filesystem::remove(home_.sendmail());
  EXPECT_EQ(s->Send(mail).error, Error::kSendFailed);
}

TEST_F(SessionTest, FaultSwitchesFailEachOperationWithTheirCode) {
  home_.Deliver("1.x", Mail("Subject: a\n"));
  struct Case {
    Operation op;
    std::function<Status(Session&)> call;
  };
  std::vector<Case> cases = {
      {Operation::kFind,
       [](Session& s) {
         std::string id;
         return s.NextMessage("", 511, id);
       }},
      {Operation::kRead,
       [](Session& s) {
         MailMessage m;
         return s.Read("1.x", {}, m);
       }},
      {Operation::kMarkRead, [](Session& s) { return s.MarkRead("1.x"); }},
      {Operation::kTrash, [](Session& s) { return s.Trash("1.x"); }},
      {Operation::kSend,
       [](Session& s) {
         OutgoingMail m;
         m.recipients = {{RecipientKind::kTo, "", "bob@example.org"}};
         return s.Send(m);
       }},
      {Operation::kResolve,
       [](Session& s) {
         Address a;
         return s.ResolveName("Bob Stone", a);
       }},
      {Operation::kLogoff, [](Session& s) { return s.Logoff(); }},
  };
  auto s = LogOn();
  // The codes run from 41 to 47, one per case, so a code left over from the case before can't pass
  // for the right one.
  uint32_t code = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(OperationName(c.op)));
    ClearFaults();
    SetFault(c.op, ++code);
    Status st = c.call(*s);
    EXPECT_EQ(st.error, Error::kFault);
    EXPECT_EQ(st.faultCode, code);
  }
  ClearFaults();
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{"1.x"});  // nothing changed
  // The missing argument record shows that the faulted send did not get as far as running
  // sendmail.
  EXPECT_FALSE(std::filesystem::exists(home_.sendmail() + ".argv"));

  // Faults can also come from the environment as name=code pairs. They reach the session opened
  // before the variable was set, and an operation that isn't listed, such as MarkRead, still
  // works.
  setenv("TANDRY_MAIL_FAULTS", "read=17,logon=3", 1);
  std::unique_ptr<Session> other;
  Status st = Session::Logon("ann", "secret", other);
  EXPECT_EQ(st.faultCode, 3u);
  MailMessage m;
  EXPECT_EQ(s->Read("1.x", {}, m).faultCode, 17u);
  EXPECT_TRUE(s->MarkRead("1.x").ok());
  unsetenv("TANDRY_MAIL_FAULTS");
}

TEST_F(SessionTest, MessagesArrivingDuringAWalkAreNeverSeenTwiceNorBreakIt) {
  // The ids run from 10010.old to 10029.old, all of two-digit width so that text order equals
  // number order.
  for (int i = 0; i < 20; ++i)
    home_.Deliver("100" + std::to_string(10 + i) + ".old", Mail("Subject: o\n"));
  auto s = LogOn();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i) {
      Maildir(home_.maildir()).Deliver("", Mail("Subject: n\n"), "");
      // Another program reads one: moved to cur/ while we walk.
      if (i < 20) Maildir(home_.maildir()).AddFlag("100" + std::to_string(10 + i) + ".old", 'S');
    }
    done = true;
  });
  std::set<std::string> seen;
  std::string id;
  int reads = 0;
  while (s->NextMessage(id, kMaxIdBytes, id).ok()) {
    // insert reports false for an id that is already in the set, which is how a message returned
    // twice shows up.
    EXPECT_TRUE(seen.insert(id).second) << id;
    MailMessage m;
    Status st = s->Read(id, {.peek = true}, m);
    // The writer may move the file from new/ to cur/ between NextMessage and Read, so Read has to
    // find it by id under either name.
    EXPECT_TRUE(st.ok()) << id << " " << st.detail;
    ++reads;
  }
  writer.join();
  // The 20 old messages exist before the walk and must all be met. How many of the new ones are
  // seen depends on timing, so this is a lower bound.
  EXPECT_GE(reads, 20);
  size_t total = 0;
  for (id.clear(); s->NextMessage(id, kMaxIdBytes, id).ok();) ++total;
  // With the writer finished the count is exact: 20 old and 40 new.
  EXPECT_EQ(total, 60u);
}

TEST(AddressBook, AFileBeyondAnyBookIsNotRead) {
  testsupport::TempHome home;
  std::string path = home.path() + "/book.txt";
  mailtest::WriteText(path, "Bob <bob@example.org>\n");
  EXPECT_EQ(ReadAddressBook(path).size(), 1u);
  std::filesystem::resize_file(path, (size_t{4} << 20) + 1);
  // A file that is too large gives the same empty book as a missing one, although its first line
  // is still a valid entry.
  EXPECT_TRUE(ReadAddressBook(path).empty());
  EXPECT_TRUE(ReadAddressBook(home.path() + "/none.txt").empty());
}

TEST(AddressBook, ResolvesByNameOrAddressOnce) {
  auto book = ParseAddressBook(
      "# c\n\nBob Stone <bob@example.org>\n\"Lee, Ann\" <ann@example.org>\ncarol@x.org\r\n"
      "Dan <dan@x.org>\nDan <dan2@x.org>\nbob@example.org\n");
  ASSERT_EQ(book.size(), 6u);
  EXPECT_EQ(book[1].name, "Lee, Ann");
  struct Case {
    const char* text;
    Error error;
    const char* address;
  } cases[] = {
      {"bob stone", Error::kNone, "bob@example.org"},
      {"BOB@example.org", Error::kNone, "bob@example.org"},  // twice in the book, one address
      {"Lee, Ann", Error::kNone, "ann@example.org"},
      {"Someone <carol@x.org>", Error::kNone, "carol@x.org"},
      {"Dan", Error::kAmbiguousRecipient, ""},
      {"nobody", Error::kUnknownRecipient, ""},
      {"  ", Error::kUnknownRecipient, ""},
  };
  // Dan has two different addresses and is ambiguous, while Bob's two entries share one address
  // and resolve. The address is compared on success only.
  for (const Case& c : cases) {
    Address a;
    Status st = Resolve(book, c.text, a);
    EXPECT_EQ(st.error, c.error) << c.text;
    if (st.ok()) {
      EXPECT_EQ(a.address, c.address) << c.text;
    }
  }
}

}  // namespace
}  // namespace mailsys
