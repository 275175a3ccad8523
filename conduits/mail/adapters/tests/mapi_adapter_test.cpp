// Both simple-MAPI adapters against the shapes over the mail provider:
// Mapi32.so directly, and mapibr16.so through Kernel32.so's thunk. Then the
// outgoing and incoming conversions, the date text, and what a hostile
// library hands back (through stand-in functions).
#include <sys/stat.h>

#include <memory>

#include "conduits/mail/adapters/attachment_copies.h"
#include "conduits/mail/adapters/mail_thunk.h"
#include "conduits/mail/adapters/mapi_conduit.h"
#include "conduits/mail/adapters/mapi_thunk_conduit.h"
#include "conduits/mail/adapters/tests/mail_home.h"
#include "conduits/mail/store/message.h"

namespace mailadapt {
namespace {

// Selects the adapter that Make builds for a parameterized test.
enum class Shape { kMapi32, kThunk };

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) {
  // The result becomes the last part of the test's name, where googletest accepts letters, digits
  // and underscores, hence no "Mapi32.so" here.
  return info.param == Shape::kMapi32 ? "Mapi32" : "Thunk";
}

// struct tm counts years from 1900 and months from 0, so Utc(1998, 3, 5, 9, 7) stores 98 and 2.
// timegm reads the fields as UTC whatever the time zone of the machine.
time_t Utc(int year, int month, int day, int hour, int minute) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return timegm(&t);
}

// Adds to the mail home a builder for either adapter and the thunk registration that the 16-bit
// one needs.
class MapiAdapter : public MailHome {
 protected:
  std::unique_ptr<CMapiConduitBase> Make(Shape shape) {
    std::unique_ptr<CMapiConduitBase> adapter;
    if (shape == Shape::kMapi32) {
      adapter = std::make_unique<CMapiConduit>(nullptr, &info);
    } else {
      // The thunk is registered at the first request and kept for later adapters of the same test,
      // so tests of the direct adapter never touch it.
      if (thunk.proc() == nullptr) {
        EXPECT_NE(thunk.Register(this), 0);
      }
      EXPECT_NE(thunk.proc(), nullptr);
      adapter = std::make_unique<CMapiThunkConduit>(nullptr, &info, thunk.proc());
    }
    // Both adapters take the account from these settings, so they must be in place before a logon.
    adapter->UseMailSettings(&settings);
    return adapter;
  }
  void TearDown() override {
    // An adapter calls the thunk procedure once more in its destructor, so adapters must be gone
    // before this release. Those local to a test body are.
    thunk.Release();
    MailHome::TearDown();
  }
  // The inbox ids as the adapter walks them.
  static std::vector<std::string> Walk(CMailConduit& adapter) {
    std::vector<std::string> ids;
    // Without a current id the search begins at the first message; each id found then becomes the
    // seed of the next search.
    adapter.ClearCurrentDesktopMessage();
    // The limit ends the walk even if the adapter never reports the end, which it does with result
    // 0 and an empty id. A failed find is noted but does not stop the loop.
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(adapter.FindNextMail(), 0);
      if (adapter.CurrentDesktopId().empty()) break;
      ids.push_back(adapter.CurrentDesktopId());
    }
    return ids;
  }

  MailThunkRegistration thunk;
};

// Tests of this class run once for each shape, with GetParam telling which.
class MapiShapes : public MapiAdapter, public ::testing::WithParamInterface<Shape> {};

// Follows three messages through one session. The reads and marks are judged by the Maildir file
// names as well as by the adapter's answers, since those names show what the provider really did.
TEST_P(MapiShapes, WalksReadsMarksAndDeletesTheInbox) {
  Deliver("1000.a", PlainMessage("First", "Bob Stone <bob@example.org>", "Hello there"));
  Deliver("1001.b", PlainMessage("Second", "carol@example.org", "Line one"));
  Deliver("1002.c", PlainMessage("Third", "Dan <dan@example.org>", "Bye"));
  auto adapter = Make(GetParam());
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  EXPECT_EQ(Walk(*adapter), (std::vector<std::string>{"1000.a", "1001.b", "1002.c"}));

  // The walk ended with an empty current id, so the message to read has to be chosen again.
  adapter->SetCurrentDesktopId("1000.a");
  ASSERT_EQ(adapter->ReadMail(), 0) << AllLog();
  CMessage* read = adapter->CurrentMessage();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->desktopId, "1000.a");
  EXPECT_EQ(read->subject, "First");
  EXPECT_EQ(read->senderName, "Bob Stone");
  EXPECT_EQ(read->senderAddress, "bob@example.org");
  // rfind with position 0 matches at the start alone, so this asks whether the body begins with
  // the text and allows for line ends after it.
  EXPECT_EQ(read->body.rfind("Hello there", 0), 0u) << read->body;
  // The MAPI date text stops at minutes; the message was dated with zero seconds, so nothing is
  // lost in the comparison.
  EXPECT_EQ(read->date, Utc(1998, 3, 5, 9, 7));
  EXPECT_EQ(read->readOnDesktop, 0);
  EXPECT_EQ(read->category, 0);
  ASSERT_EQ(read->recipients.Lookup(0) != nullptr, true);
  EXPECT_EQ(read->recipients.Lookup(0)->type, kRecipientTo);
  EXPECT_EQ(read->recipients.Lookup(0)->address, "ann@example.org");
  EXPECT_EQ(read->toCount, 1);
  // Read without marking: the message is still unread in the Maildir.
  EXPECT_EQ(FlagsOf("1000.a").find('S'), std::string::npos);

  ASSERT_EQ(adapter->MarkMailRead(), 0) << AllLog();
  // S is the Maildir flag for a message seen, T below the one for a message trashed.
  EXPECT_NE(FlagsOf("1000.a").find('S'), std::string::npos);
  adapter->SetCurrentDesktopId("1001.b");
  ASSERT_EQ(adapter->DeleteMail(), 0) << AllLog();
  EXPECT_NE(FlagsOf("1001.b").find('T'), std::string::npos);
  // The deleted message is merely flagged, its file still being there, yet the walk must pass over
  // it.
  EXPECT_EQ(Walk(*adapter), (std::vector<std::string>{"1000.a", "1002.c"}));
  EXPECT_EQ(adapter->LogoffMailSystem(), 0);
  // A clean session logs nothing; reaching the end of the inbox, which happened twice here, does
  // not count as an error.
  EXPECT_TRUE(log.empty()) << AllLog();
}

// The sender fields of the record name somebody else on purpose: the message must go out under the
// account of the session.
TEST_P(MapiShapes, SendsAsTheLoggedOnAccountWithRecipientsResolved) {
  auto adapter = Make(GetParam());
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  CMessage message;
  message.subject = "Lunch";
  message.priority = kPriorityHigh;
  message.body = "At noon?";
  message.senderName = "Mallory";
  message.senderAddress = "mallory@evil.example";
  // Each recipient lacks something: the first has a name without an address, the second has its
  // text in the address field behind an upper-case "NGW:". Both must come out with the address
  // that the address book gives.
  message.recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "Bob Stone", ""));
  message.recipients.Append(std::make_unique<CRecipient>(kRecipientCc, "", "NGW:Carol"));
  // The test sets the counts itself, to agree with the one To and one Cc recipient appended above.
  message.toCount = message.ccCount = 1;
  ASSERT_EQ(adapter->SendMail(message), 0) << AllLog();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("Subject: (High Priority) Lunch"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("bob@example.org"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("carol@example.org"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("From: "), std::string::npos);
  EXPECT_NE(sent[0].find(kAccountAddress), std::string::npos);
  EXPECT_EQ(sent[0].find("mallory"), std::string::npos) << sent[0];
  EXPECT_EQ(adapter->OutgoingMail().recipCount, 0u);  // given back after the send
  adapter->LogoffMailSystem();
}

// The attachment copies exist just while a message is being read: ReadMail must count them in the
// body and delete them before it returns.
TEST_P(MapiShapes, AReadWithFilesSaysSoAndItsCopiesAreGone) {
  Deliver("2000.f", MessageWithFiles("Files", {"report.txt", "photo.jpg"}));
  auto adapter = Make(GetParam());
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  adapter->SetCurrentDesktopId("2000.f");
  ASSERT_EQ(adapter->ReadMail(), 0) << AllLog();
  const std::string& body = adapter->CurrentMessage()->body;
  // The notice and a blank line come before the message's own text, so the check covers the order
  // too.
  EXPECT_EQ(body.rfind("* There are 2 file(s) attached to this message on your Desktop.\r\n\r\n"
                       "See the files.",
                       0),
            0u)
      << body;
  // No copy is left in the private folders under the temporary folder.
  size_t files = 0;
  // Adding the bool counts regular files; empty folders may stay behind.
  for (const auto& e : fs::recursive_directory_iterator(temp)) files += e.is_regular_file();
  EXPECT_EQ(files, 0u);
  adapter->LogoffMailSystem();
}

// Each operation's error line, with the fault the provider was made to give.
TEST_P(MapiShapes, FaultsAreLoggedAndReturned) {
  Deliver("3000.a", PlainMessage("One", "bob@example.org", "x"));
  struct Case {
    mailsys::Operation op;
    std::function<int32_t(CMapiConduitBase&, CMessage&)> call;
    const std::string* line;
    bool withMessage;
  };
  // Reading and marking share the provider's read operation, so the same fault must lead to a
  // different line for each. The send case alone has a message whose details can be looked for.
  const Case cases[] = {
      {mailsys::Operation::kFind, [](CMapiConduitBase& a, CMessage&) { return a.FindNextMail(); },
       &kNextLine, false},
      {mailsys::Operation::kRead, [](CMapiConduitBase& a, CMessage&) { return a.ReadMail(); },
       &kReadLine, false},
      {mailsys::Operation::kRead, [](CMapiConduitBase& a, CMessage&) { return a.MarkMailRead(); },
       &kMarkLine, false},
      {mailsys::Operation::kTrash, [](CMapiConduitBase& a, CMessage&) { return a.DeleteMail(); },
       &kDeleteLine, false},
      {mailsys::Operation::kSend, [](CMapiConduitBase& a, CMessage& m) { return a.SendMail(m); },
       &kSendLine, true},
  };
  auto adapter = Make(GetParam());
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(mailsys::OperationName(c.op)) + ": " + *c.line);
    // Lines of the case before would otherwise satisfy the check.
    log.clear();
    // The code 2 given to the provider must come back from the adapter unchanged, through the
    // thunk as well.
    mailsys::SetFault(c.op, 2);
    adapter->SetCurrentDesktopId("3000.a");
    CMessage message;
    message.subject = "Hi";
    message.senderName = "Ann";
    // The recipient has an address already.
    message.recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "", "bob@example.org"));
    message.toCount = 1;
    EXPECT_EQ(c.call(*adapter, message), 2);
    // The fault is lifted at once, so the next case meets its own fault alone.
    mailsys::ClearFaults();
    EXPECT_TRUE(Logged(*c.line)) << AllLog();
    if (c.withMessage) {
      EXPECT_NE(AllLog().find("Hi"), std::string::npos) << AllLog();
    }
    // A send makes the message's own desktop id the current one.
    EXPECT_EQ(adapter->CurrentDesktopId(), c.withMessage ? "" : "3000.a");
  }
  // After the failed walk step the walk goes on.
  adapter->ClearCurrentDesktopMessage();
  // The delete case failed too, so the message is still in the inbox to be found.
  EXPECT_EQ(adapter->FindNextMail(), 0);
  EXPECT_EQ(adapter->CurrentDesktopId(), "3000.a");
  adapter->LogoffMailSystem();
}

// A failed logon must leave nothing that hinders a second one on the same adapter.
TEST_P(MapiShapes, AFailedLogonIsLoggedAndTheNextOneStartsAfresh) {
  auto adapter = Make(GetParam());
  mailsys::SetFault(mailsys::Operation::kLogon, 3);
  EXPECT_EQ(adapter->LogonMailSystem(), 3);
  EXPECT_TRUE(Logged(kLogonLine)) << AllLog();
  mailsys::ClearFaults();
  // The library of the failed logon was let go: this logon loads it and
  // opens a session that works.
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  // The message arrives after the logon, so finding it also shows that the session looks at the
  // inbox as it is now.
  Deliver("4000.a", PlainMessage("After", "bob@example.org", "x"));
  adapter->ClearCurrentDesktopMessage();
  EXPECT_EQ(adapter->FindNextMail(), 0) << AllLog();
  EXPECT_EQ(adapter->CurrentDesktopId(), "4000.a");
  EXPECT_EQ(adapter->LogoffMailSystem(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothShapes, MapiShapes, ::testing::Values(Shape::kMapi32, Shape::kThunk),
                         ShapeName);

// With a null procedure the constructor and destructor call nothing, and Command answers before it
// looks at the cells. The methods pass that answer on, and a logon still logs its usual line.
TEST_F(MapiAdapter, WithoutAThunkProcedureEveryCommandIsUnavailable) {
  CMapiThunkConduit adapter(nullptr, &info, nullptr);
  adapter.UseMailSettings(&settings);
  EXPECT_EQ(adapter.LogonMailSystem(), kMailNotAvailable);
  EXPECT_TRUE(Logged(kLogonLine)) << AllLog();
  EXPECT_EQ(adapter.FindNextMail(), kMailNotAvailable);
  EXPECT_EQ(adapter.LogoffMailSystem(), kMailNotAvailable);
}

TEST_F(MapiAdapter, AMissingLibraryIsUnavailableAndLogged) {
  setenv("TANDRY_PLUGIN_DIR", root.c_str(), 1);  // holds no Mapi32.so
  CMapiConduit adapter(nullptr, &info);
  adapter.UseMailSettings(&settings);
  const int32_t result = adapter.LogonMailSystem();
  // The variable is removed before the checks, so that a failed one cannot leave it set for later
  // tests.
  unsetenv("TANDRY_PLUGIN_DIR");
  EXPECT_EQ(result, kMailNotAvailable);
  // The failed load must not leave the adapter believing that it has a library.
  EXPECT_FALSE(adapter.LibraryLoaded());
  EXPECT_TRUE(Logged(kLogonLine)) << AllLog();
}

// --- The outgoing message ---------------------------------------------------

TEST_F(MapiAdapter, OutgoingSubjectsPriorityAndFlags) {
  struct Case {
    std::string subject;
    int32_t priority;
    std::string sent;
  };
  // The limit of 256 covers the prefix: "(High Priority) " takes 16 characters, so 240 of the 300
  // remain. Without the prefix 256 remain.
  const std::string longText(300, 'x');
  const Case cases[] = {
      {"Lunch", kPriorityHigh, "(High Priority) Lunch"},
      {"Lunch", kPriorityNormal, "Lunch"},
      {longText, kPriorityNormal, std::string(256, 'x')},
      {longText, kPriorityHigh, "(High Priority) " + std::string(240, 'x')},
  };
  CMapiConduit adapter(nullptr, &info);
  adapter.UseMailSettings(&settings);
  for (const Case& c : cases) {
    CMessage message;
    message.subject = c.subject;
    message.priority = c.priority;
    message.confirmRead = 1;
    message.desktopId = "id-1";
    adapter.BuildOutgoingMail(message);
    // The outgoing subject points into texts that the adapter owns, so it is copied and compared
    // before FreeOutgoingMail.
    EXPECT_EQ(std::string(adapter.OutgoingMail().subject), c.sent);
    EXPECT_EQ(adapter.OutgoingMail().flags, mapi::kReceiptRequested | mapi::kUnread);
    // Building the outgoing message makes its desktop id the adapter's current one.
    EXPECT_EQ(adapter.CurrentDesktopId(), "id-1");
    adapter.FreeOutgoingMail();
    EXPECT_EQ(adapter.OutgoingMail().subject, nullptr);
  }
}

// No logon is made here, so the name has to come from the settings.
TEST_F(MapiAdapter, TheOriginatorIsTheAccountNeverTheRecordsFromText) {
  CMapiConduit adapter(nullptr, &info);
  adapter.UseMailSettings(&settings);
  CMessage message;
  message.senderName = "Mallory";
  message.senderAddress = "mallory@evil.example";
  adapter.BuildOutgoingMail(message);
  const MapiRecipDesc* originator = adapter.OutgoingMail().originator;
  ASSERT_NE(originator, nullptr);
  EXPECT_EQ(originator->recipClass, mapi::kOriginator);
  ASSERT_NE(originator->name, nullptr);
  EXPECT_STREQ(originator->name, kAccount);
  // The originator goes out by name alone, with no address of its own.
  EXPECT_EQ(originator->address, nullptr);
}

// --- The date text ------------------------------------------------------------

TEST_F(MapiAdapter, DateTextBothWays) {
  // The expected times are in UTC, so the zone is fixed first; tzset makes the C library take up
  // the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  CMapiConduit adapter(nullptr, &info);
  adapter.FormatMailDate(Utc(1998, 3, 5, 9, 7));
  EXPECT_STREQ(adapter.DateText(), "1998/03/05 09:07");
  // Time 0 stands for no date and gives an empty text; the last case below goes the other way.
  adapter.FormatMailDate(0);
  EXPECT_STREQ(adapter.DateText(), "");
  struct Case {
    const char* text;
    time_t time;
  };
  // A month outside 1 to 12 reads as December of the year in the text: month 0 of 1998 and month
  // 13 of 2001 each stay in their year instead of moving to a neighbouring one.
  const Case cases[] = {
      {"1998/03/05 09:07", Utc(1998, 3, 5, 9, 7)},
      {"1998/00/05 09:07", Utc(1998, 12, 5, 9, 7)},  // no month: December
      {"2001/13/31 23:59", Utc(2001, 12, 31, 23, 59)},
      {"", 0},
  };
  for (const Case& c : cases) {
    adapter.SetDateText(c.text);
    EXPECT_EQ(adapter.ParseMailDate(), c.time) << c.text;
  }
}

// --- What the library hands back ----------------------------------------------

// Stand-in functions for a library that misbehaves; what they saw is kept.
struct Hostile {
  // The members are static because the adapter calls these functions through plain pointers, with
  // no object behind them. HostileMapi::SetUp resets files and date; the others keep their values
  // from one test to the next.
  static inline std::string resolvedText;
  static inline std::string resolvedName;
  static inline MapiRecipDesc recip{};
  static inline MapiMessage message{};
  static inline std::vector<MapiFileDesc> files;
  static inline std::string date;
  static inline uint32_t freed = 0;

  static uint32_t Logon(uintptr_t, const char*, const char*, uint32_t, uint32_t, uint32_t* s) {
    *s = 7;
    return 0;
  }
  static uint32_t Logoff(uint32_t, uintptr_t, uint32_t, uint32_t) { return 0; }
  // Fills the whole id buffer and never ends it.
  static uint32_t FindNext(uint32_t, uintptr_t, const char*, const char*, uint32_t, uint32_t,
                           char* id) {
    // All 512 bytes are written without a closing zero, so a reader that looks for the end would
    // run past the buffer.
    std::memset(id, 'q', kMapiIdBuffer);
    return 0;
  }
  // The flags are ignored: files are reported even for an envelope. The message points into date
  // and files, so a test must leave those two alone while the adapter reads it.
  static uint32_t Read(uint32_t, uintptr_t, const char*, uint32_t, uint32_t, MapiMessage** out) {
    message = MapiMessage{};
    message.dateReceived = date.data();
    message.fileCount = static_cast<uint32_t>(files.size());
    message.files = files.empty() ? nullptr : files.data();
    *out = &message;
    return 0;
  }
  static uint32_t Resolve(uint32_t, uintptr_t, const char* name, uint32_t, uint32_t,
                          MapiRecipDesc** out) {
    // Keeps the text as the adapter sent it, after its own changes, for the test to compare.
    resolvedText = name;
    recip = MapiRecipDesc{};
    recip.name = resolvedName.data();
    // The address is a literal behind a cast, so the adapter may read it but must not write to it.
    recip.address = const_cast<char*>("x@example.org");
    *out = &recip;
    return 0;
  }
  static uint32_t Free(void*) {
    // What was handed out is static, so a release is just counted.
    ++freed;
    return 0;
  }
};

// Runs the direct adapter on the functions of Hostile instead of a real library, already logged on
// when the test body starts.
class HostileMapi : public MapiAdapter {
 protected:
  void SetUp() override {
    MapiAdapter::SetUp();
    Hostile::files.clear();
    Hostile::date = "1998/03/05 09:07";
    // Gives the functions by library and exported name, as a lookup in a loaded library would.
    // Sending and deleting have no entry, so tests here do without them.
    table["Mapi32.so"] = {{"MAPILogon", reinterpret_cast<void*>(&Hostile::Logon)},
                          {"MAPILogoff", reinterpret_cast<void*>(&Hostile::Logoff)},
                          {"MAPIFindNext", reinterpret_cast<void*>(&Hostile::FindNext)},
                          {"MAPIReadMail", reinterpret_cast<void*>(&Hostile::Read)},
                          {"MAPIResolveName", reinterpret_cast<void*>(&Hostile::Resolve)},
                          {"MAPIFreeBuffer", reinterpret_cast<void*>(&Hostile::Free)}};
    // The table must be set before the logon, which is when the adapter loads its library.
    MailLibrary::SetFakeTableForTest(&table);
    adapter = std::make_unique<CMapiConduit>(nullptr, &info);
    adapter->UseMailSettings(&settings);
    ASSERT_EQ(adapter->LogonMailSystem(), 0);
  }
  void TearDown() override {
    // The adapter may still use functions from the table, so it goes first. The table is a member
    // of this fixture, so the library class must forget it before the fixture ends.
    adapter.reset();
    MailLibrary::SetFakeTableForTest(nullptr);
    MapiAdapter::TearDown();
  }
  // A file as the provider makes its private copies; its path.
  std::string PrivateCopy(const std::string& name) {
    const std::string folder = temp + "/tandrymail-Ab12Cd/1";
    fs::create_directories(folder);
    // Both folders are closed to others explicitly, because create_directories follows the umask
    // and an open folder is not accepted as the provider's.
    chmod((temp + "/tandrymail-Ab12Cd").c_str(), 0700);
    chmod(folder.c_str(), 0700);
    Write(folder + "/" + name, "copy");
    return folder + "/" + name;
  }

  MailLibrary::FakeTable table;
  std::unique_ptr<CMapiConduit> adapter;
};

TEST_F(HostileMapi, AnIdThatFillsItsBufferIsCutWithin) {
  ASSERT_EQ(adapter->FindNextMail(), 0);
  // The last byte is kept for the closing zero, so 511 of the 512 letters remain.
  EXPECT_EQ(adapter->CurrentDesktopId(), std::string(kMapiIdBuffer - 1, 'q'));
}

TEST_F(HostileMapi, AnOverlongDateTextIsCutToItsBuffer) {
  Hostile::date = "1998/03/05 09:07" + std::string(500, '9');
  adapter->SetCurrentDesktopId("x");
  ASSERT_EQ(adapter->ReadMail(), 0);
  // The text has 16 + 500 characters, and 79 fit in the 80-byte buffer before its zero.
  EXPECT_EQ(std::strlen(adapter->DateText()), kMapiDateBuffer - 1);
  // A copy past the buffer would run into the adapter's other members; a library still loaded and
  // a working logoff speak against that.
  EXPECT_TRUE(adapter->LibraryLoaded());
  EXPECT_EQ(adapter->LogoffMailSystem(), 0);
}

// Hands the adapter the user's own file in three guises next to one real copy, and expects the
// real copy alone to go.
TEST_F(HostileMapi, OnlyPrivateCopiesAreEverDeleted) {
  const std::string own = root + "/thesis.doc";
  Write(own, "my work");
  const std::string link = temp + "/tandrymail-Ab12Cd/1/link.doc";
  // PrivateCopy also makes the folder, so it must come before the link is created in it.
  const std::string copy = PrivateCopy("copy.txt");
  fs::create_symlink(own, link);
  // The path starts in a private folder, but three steps up from "1" lead through the private and
  // the temporary folder to the home, and so to the user's file.
  const std::string climbing = temp + "/tandrymail-Ab12Cd/1/../../../thesis.doc";
  Hostile::files = {MapiFileDesc{}, MapiFileDesc{}, MapiFileDesc{}, MapiFileDesc{}, MapiFileDesc{}};
  std::string paths[] = {own, link, climbing, copy};
  for (size_t i = 0; i < 4; ++i) Hostile::files[i].pathName = paths[i].data();
  // An entry without a path must be passed over when copies are deleted, yet it still counts as a
  // file.
  Hostile::files[4].pathName = nullptr;  // none named

  // The envelope of a message names no files: nothing goes, not even a copy.
  adapter->SetCurrentDesktopId("x");
  ASSERT_EQ(adapter->MarkMailRead(), 0);
  EXPECT_TRUE(fs::exists(copy));

  ASSERT_EQ(adapter->ReadMail(), 0);
  EXPECT_TRUE(fs::exists(own));
  // Asks about the link itself, which must stay just like the file it points to.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(copy));
  // The number is the library's file count, not the number of copies deleted.
  EXPECT_EQ(adapter->CurrentMessage()->body.rfind("* There are 5 file(s)", 0), 0u);
}

// The check goes by place and kind: an existing regular file, in a numbered folder inside a
// private folder of the provider's naming, under the temporary folder.
TEST_F(HostileMapi, PrivateCopiesByTheirPlace) {
  const std::string copy = PrivateCopy("a.txt");
  const std::string base = temp + "/tandrymail-Ab12Cd";
  struct Case {
    std::string path;
    bool ours;
  };
  fs::create_directories(temp + "/other-Ab12Cd/1");
  Write(temp + "/other-Ab12Cd/1/a.txt", "x");
  fs::create_directories(base + "/1/sub");
  // The path with ".." leads to the very copy that the first case accepts and is refused all the
  // same. The "sub" entry lies in the right place but is a folder.
  const Case cases[] = {
      {copy, true},
      {base + "/1/missing.txt", false},
      {base + "/a.txt", false},
      {base + "/x/a.txt", false},
      {base + "/1/sub", false},
      {temp + "/other-Ab12Cd/1/a.txt", false},
      {base + "/1/../1/a.txt", false},
      {root + "/accounts.ini", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPrivateAttachmentCopy(c.path), c.ours) << c.path;
  // A folder others may enter is not the provider's.
  chmod(base.c_str(), 0755);
  // The copy was accepted above; the mode of its outer folder is all that has changed.
  EXPECT_FALSE(IsPrivateAttachmentCopy(copy));
  EXPECT_FALSE(DeletePrivateAttachmentCopy(nullptr));
}

TEST_F(HostileMapi, ResolutionTextAndTheNameThatComesBack) {
  struct Case {
    std::string asked, sentText, returned, name;
  };
  // In the second case the text is put in lower case and cut after the first "ngw:", so a second
  // prefix stays. Single quotes come off before double ones, which frees Dan of both. Eve's lone
  // quote has no partner and stays, while Fay loses the outermost two although they belong to
  // different words.
  const Case cases[] = {
      {"NGW:Ann Lee", "ann lee", "Ann Lee", "Ann Lee"},
      {"Bob ngw:NGW:x", "ngw:x", "  'Ann Lee'  ", "Ann Lee"},
      {"Carol", "carol", "\"Carol Day\"", "Carol Day"},
      {"Dan", "dan", "'\"Dan\"'", "Dan"},
      {"Eve", "eve", "'Eve", "'Eve"},
      {"Fay", "fay", "'Fay' and 'May'", "Fay' and 'May"},
  };
  for (const Case& c : cases) {
    Hostile::resolvedName = c.returned;
    // Fresh strings for each case keep a result of the one before from passing as this one's.
    std::string name, address;
    EXPECT_EQ(adapter->ResolveRecipient(c.asked, name, address), 0);
    EXPECT_EQ(Hostile::resolvedText, c.sentText) << c.asked;
    EXPECT_EQ(name, c.name) << c.returned;
    EXPECT_EQ(address, "x@example.org");
  }
}

}  // namespace
}  // namespace mailadapt
