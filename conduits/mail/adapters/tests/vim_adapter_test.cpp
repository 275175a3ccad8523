// The VIM adapter against vim32.so over the mail provider, then against
// stand-in functions: batches, fields and text chunks a library hands back,
// and the outgoing message's headers and recipients.
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "conduits/mail/adapters/tests/mail_home.h"
#include "conduits/mail/adapters/vim_conduit.h"
#include "conduits/mail/store/message.h"
#include "platform/files/paths.h"

namespace mailadapt {
namespace {

// Fixture for the tests that run against the real plug-in. A test may change the settings or
// deliver mail, then calls Make, logs on and drives the adapter by its current reference: Walk or
// SetCurrentReference picks a message, and ReadMail, MarkMailRead and DeleteMail act on it.
class VimAdapter : public MailHome {
 protected:
  // The base set-up runs first, so the interface chosen here stands. A test that wants another one
  // calls SetInterface before Make.
  void SetUp() override {
    MailHome::SetUp();
    settings.SetInterface("vim32");
  }
  // Returns an adapter that is not yet logged on. It is handed the addresses of the fixture's own
  // info and settings, so it must be gone before the fixture is; the unique_ptr in the test body
  // sees to that.
  std::unique_ptr<CVimConduit> Make() {
    auto adapter = std::make_unique<CVimConduit>(nullptr, &info);
    adapter->UseMailSettings(&settings);
    return adapter;
  }
  // Collects the references from the start of the inbox, since clearing the current message
  // restarts the search. The limit of 60 turns a walk that never ends into a wrong count rather
  // than a hung test, so an inbox used here must stay smaller than that. A failing status is
  // recorded but does not stop the loop.
  static std::vector<MailReference> Walk(CVimConduit& adapter) {
    std::vector<MailReference> refs;
    adapter.ClearCurrentDesktopMessage();
    for (int i = 0; i < 60; ++i) {
      EXPECT_EQ(adapter.FindNextMail(), 0);
      // Running out of mail is a success status with a zero reference, not an error code. A walk
      // over 24 messages therefore takes 25 calls.
      if (adapter.CurrentReference().IsZero()) break;
      refs.push_back(adapter.CurrentReference());
    }
    return refs;
  }
};

// Covers a message's whole life through the real library. The 24 messages are more than two
// batches of ten, so the walk must carry its position across batch borders.
TEST_F(VimAdapter, WalksReadsMarksAndDeletesTheInbox) {
  for (int i = 0; i < 23; ++i) {
    // Adding 100 keeps the number three digits wide, giving 5100.m to 5122.m, which sort before
    // 6000.p. The checks below rely on that order: the front reference is 5100.m and the back one
    // is the urgent message.
    Deliver("5" + std::to_string(100 + i) + ".m",
            PlainMessage("Subject " + std::to_string(i), "Bob Stone <bob@example.org>", "Hi"));
  }
  Deliver("6000.p", PlainMessage("Urgent", "carol@example.org", "Now\r\nplease",
                                 "Thu, 05 Mar 1998 09:07:00 +0000", "X-Priority: 1\r\n"));
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  std::vector<MailReference> refs = Walk(*adapter);
  ASSERT_EQ(refs.size(), 24u);
  // The size alone would miss a message repeated in place of another, for instance at a batch
  // border. Both words of the reference go into the key.
  std::set<std::pair<uint32_t, uint32_t>> distinct;
  for (const MailReference& r : refs) distinct.insert({r.first, r.second});
  EXPECT_EQ(distinct.size(), 24u);

  // The last one is the urgent message.
  adapter->SetCurrentReference(refs.back());
  ASSERT_EQ(adapter->ReadMail(), 0) << AllLog();
  CMessage* read = adapter->CurrentMessage();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->subject, "Urgent");
  EXPECT_EQ(read->priority, kPriorityHigh);
  EXPECT_EQ(read->senderAddress, "carol@example.org");
  EXPECT_EQ(read->body.rfind("Now\r\nplease", 0), 0u) << read->body;
  EXPECT_EQ(read->desktopReference[0], refs.back().first);
  EXPECT_EQ(read->readOnDesktop, 0);
  EXPECT_EQ(read->toCount, 1);
  EXPECT_EQ(read->recipients.Lookup(0)->address, "ann@example.org");
  EXPECT_EQ(read->recipients.Lookup(0)->name, "Ann Lee");
  // S is the Maildir flag for a seen message. Reading must leave it unset, because marking as read
  // is a separate step that the caller asks for.
  EXPECT_EQ(FlagsOf("6000.p").find('S'), std::string::npos);

  ASSERT_EQ(adapter->MarkMailRead(), 0);
  EXPECT_NE(FlagsOf("6000.p").find('S'), std::string::npos);
  adapter->SetCurrentReference(refs.front());
  ASSERT_EQ(adapter->DeleteMail(), 0);
  // Deleting marks the file with T, the Maildir flag for trashed, and a new walk then leaves it
  // out: 24 becomes 23.
  EXPECT_NE(FlagsOf("5100.m").find('T'), std::string::npos);
  EXPECT_EQ(Walk(*adapter).size(), 23u);
  EXPECT_EQ(adapter->LogoffMailSystem(), 0);
  // Logging off must also release the library, not just close the session.
  EXPECT_FALSE(adapter->LibraryLoaded());
  EXPECT_TRUE(log.empty()) << AllLog();
}

// Three files are attached and two are listed, as RFC822.TXT is filtered out by name. The list
// goes ahead of the message text, one line per file with a tab, the name and the type in brackets.
TEST_F(VimAdapter, AttachedFilesAreListedButTheMailSystemsOwnIsNot) {
  Deliver("7000.f", MessageWithFiles("Files", {"RFC822.TXT", "report.txt", "photo.jpg"}));
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  std::vector<MailReference> refs = Walk(*adapter);
  ASSERT_EQ(refs.size(), 1u);
  adapter->SetCurrentReference(refs[0]);
  ASSERT_EQ(adapter->ReadMail(), 0);
  EXPECT_EQ(adapter->CurrentMessage()->body,
            "* The following file(s) are attached to this message on your Desktop:"
            "\r\n\treport.txt (application/octet-stream)\r\n\tphoto.jpg (application/octet-stream)"
            "\r\n\r\nSee the files.")
      << adapter->CurrentMessage()->body;
  adapter->LogoffMailSystem();
}

// Follows an outgoing message to the text that is really sent. The sender set in the message is
// ignored in favour of the logged-on account, and a recipient given by the plain name Carol goes
// out as a full address.
TEST_F(VimAdapter, SendsThroughTheGatewayToTheAddressItself) {
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  CMessage message;
  message.subject = "Plans";
  message.body = "See you";
  message.senderName = "Mallory";
  message.senderAddress = "mallory@evil.example";
  message.recipients.Append(
      std::make_unique<CRecipient>(kRecipientTo, "Robert", "Robert <rob@example.net>"));
  message.recipients.Append(std::make_unique<CRecipient>(kRecipientCc, "Carol", "Carol"));
  message.toCount = message.ccCount = 1;
  ASSERT_EQ(adapter->SendMail(message), 0) << AllLog();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("rob@example.net"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("carol@example.org"), std::string::npos) << sent[0];
  // For vim32 the adapter appends " at " and a gateway name to an internet address. That form is
  // meant for the library and must not reach the sent mail.
  EXPECT_EQ(sent[0].find(" at "), std::string::npos) << sent[0];
  EXPECT_EQ(sent[0].find("mallory"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find(kAccountAddress), std::string::npos) << sent[0];
  adapter->LogoffMailSystem();
}

// Makes one operation at a time fail with status 4 and expects the adapter to return that same
// number and log the line belonging to the operation.
TEST_F(VimAdapter, FaultsAreLoggedAndReturned) {
  Deliver("8000.a", PlainMessage("One", "bob@example.org", "x"));
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  std::vector<MailReference> refs = Walk(*adapter);
  ASSERT_EQ(refs.size(), 1u);
  // One row: the operation to break, the adapter call that reaches it, and the log line expected.
  // The call takes a message as well so that sending fits the same signature; the other rows
  // ignore it.
  struct Case {
    mailsys::Operation op;
    std::function<int32_t(CVimConduit&, CMessage&)> call;
    const std::string* line;
  };
  const Case cases[] = {
      {mailsys::Operation::kFind,
       [](CVimConduit& a, CMessage&) {
         a.ClearCurrentDesktopMessage();
         return a.FindNextMail();
       },
       &kNextLine},
      {mailsys::Operation::kRead, [](CVimConduit& a, CMessage&) { return a.ReadMail(); },
       &kReadLine},
      {mailsys::Operation::kMarkRead, [](CVimConduit& a, CMessage&) { return a.MarkMailRead(); },
       &kMarkLine},
      {mailsys::Operation::kTrash, [](CVimConduit& a, CMessage&) { return a.DeleteMail(); },
       &kDeleteLine},
      {mailsys::Operation::kSend, [](CVimConduit& a, CMessage& m) { return a.SendMail(m); },
       &kSendLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.line);
    // Emptied for each row, so a line logged by an earlier row cannot satisfy the check.
    log.clear();
    // Set again for each row because the first one clears the current message, and reading,
    // marking and deleting need a reference to act on.
    adapter->SetCurrentReference(refs[0]);
    mailsys::SetFault(c.op, 4);
    CMessage message;
    message.subject = "Hi";
    message.recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "", "bob@example.org"));
    message.toCount = 1;
    EXPECT_EQ(c.call(*adapter, message), 4);
    // Cleared before the next row, so that one fault cannot spill into another operation.
    mailsys::ClearFaults();
    EXPECT_TRUE(Logged(*c.line)) << AllLog();
  }
  adapter->LogoffMailSystem();
}

// A logon that fails must unload the library again and leave nothing behind that stops the same
// adapter from logging on later.
TEST_F(VimAdapter, AFailedLogonIsLoggedAndTheNextOneStartsAfresh) {
  auto adapter = Make();
  mailsys::SetFault(mailsys::Operation::kLogon, 4);
  EXPECT_EQ(adapter->LogonMailSystem(), 4);
  EXPECT_TRUE(Logged(kLogonLine)) << AllLog();
  EXPECT_FALSE(adapter->LibraryLoaded());
  mailsys::ClearFaults();
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  EXPECT_NE(adapter->Session(), 0u);
  // Delivered after the logon and still found, so the walk must list the inbox when it starts and
  // not rely on what was there at logon.
  Deliver("8100.a", PlainMessage("After", "bob@example.org", "x"));
  EXPECT_EQ(Walk(*adapter).size(), 1u);
  EXPECT_EQ(adapter->LogoffMailSystem(), 0);
}

// The ini entry names a program, and the folder is what precedes its last backslash. The folder
// has a space in its name and the line ends in CR LF, so neither may cut the path short or stick
// to it. The working directory must be the same after the logon as before.
TEST_F(VimAdapter, NotesLoadsTheLibraryFromTheFolderLotusIniNamesAndComesBack) {
  const std::string notes = root + "/Lotus Notes";
  fs::create_directories(notes);
  fs::copy_file(platform::JoinPath(platform::PluginDir(), "vim32.so"), notes + "/vim32.so");
  fs::create_directories(platform::ConfigDir());
  Write(platform::JoinPath(platform::ConfigDir(), "lotus.ini"),
        "[Lotus Applications]\r\nnotes=" + notes + "\\notes.exe\r\n");
  settings.SetInterface("NotesVim32");
  const fs::path before = fs::current_path();
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0) << AllLog();
  EXPECT_EQ(adapter->LibraryPath(), notes + "/vim32.so");
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(adapter->LogoffMailSystem(), 0);
}

// A date packs as year, month, day in 16, 8 and 8 bits, and a time as hour, minute, second in the
// top three bytes. Here 5 March 1998 gives 0x07CE0305 and 09:07:30 gives 0x09071E00. The struct tm
// counts years from 1900 and months from 0, hence 98 and 2.
TEST_F(VimAdapter, PackedDatesBothWays) {
  // Fixes the zone before any conversion, so that local time equals the UTC value timegm returns
  // and the result does not depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  CVimConduit adapter(nullptr, &info);
  struct tm t {};
  t.tm_year = 98;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 30;
  const time_t when = timegm(&t);
  adapter.FormatMailDate(when);
  EXPECT_EQ(adapter.packedDate, 1998u << 16 | 3u << 8 | 5u);
  EXPECT_EQ(adapter.packedTime, 9u << 24 | 7u << 16 | 30u << 8);
  EXPECT_EQ(adapter.ParseMailDate(), when);
  // All bits set means no time is given. The date still counts, so the result is midnight of that
  // day, 32850 seconds earlier.
  adapter.packedTime = 0xFFFFFFFF;
  EXPECT_EQ(adapter.ParseMailDate(), when - (9 * 3600 + 7 * 60 + 30));
  // Without a date there is nothing to attach a time to, and the whole value becomes 0.
  adapter.packedDate = 0xFFFFFFFF;
  EXPECT_EQ(adapter.ParseMailDate(), 0);
  // Zero stands for no date in this direction too: it packs to zeros and not to 1 January 1970.
  adapter.FormatMailDate(0);
  EXPECT_EQ(adapter.packedDate, 0u);
  EXPECT_EQ(adapter.packedTime, 0u);
}

// --- Stand-in functions ---------------------------------------------------------

struct Fake {
  // The state is static because the library functions are plain function pointers with no object
  // to carry it. It outlives a test, so HostileVim::SetUp resets what the tests share.
  static inline std::vector<VimRef> inbox;
  static inline std::vector<uint16_t> batches;  // the count of each batch handed out
  static inline bool emptyFinalBatch = false;
  static inline std::string chunkTerminator;  // what a text chunk ends with
  // The length ReadItem reports, whatever it really wrote, so a test can make it lie.
  static inline uint32_t returnedLength = 0;
  // Full chunks still to be handed out. ReadItem counts it down, so it must be set again before
  // another message is read.
  static inline int chunksLeft = 0;
  static inline std::vector<std::pair<uint32_t, std::string>> headers;
  static inline std::vector<std::tuple<uint32_t, std::string, std::string>> recipients;
  static inline std::string text;

  static vim::Status Ok() { return 0; }
  // Answers any capability question with a four-byte zero.
  static vim::Status Query(uint32_t, uint32_t, void* v) {
    std::memset(v, 0, 4);
    return 0;
  }
  static vim::Status OpenSession(const char*, const char*, const char*, uint32_t, uint32_t,
                                 uint32_t* s) {
    *s = 1;
    return 0;
  }
  static vim::Status OpenContainer(uint32_t, const char*, uint32_t* c) {
    *c = 2;
    return 0;
  }
  static vim::Status Enumerate(uint32_t, VimRef* position, int32_t, uint32_t, VimAttrDesc* d,
                               uint16_t* count, uint32_t, void*, void*, uint16_t* more) {
    // The first word of the position serves as an index into the inbox. On entry count is the room
    // in the caller's arrays, on return the number filled. With 23 messages and room for 10, the
    // index goes 0, 10, 20, 23.
    const size_t from = position->word0;
    size_t n = std::min<size_t>(*count, inbox.size() - from);
    for (size_t k = 0; k < n; ++k) {
      static_cast<VimRef*>(d[0].value)[k] = inbox[from + k];
      static_cast<uint16_t*>(d[1].value)[k] = 1;
    }
    position->word0 = static_cast<uint32_t>(from + n);
    *count = static_cast<uint16_t>(n);
    // This library says "more" until a batch comes back empty.
    *more = emptyFinalBatch ? (n != 0) : (position->word0 < inbox.size());
    batches.push_back(*count);
    return 0;
  }
  static vim::Status OpenMessage(uint32_t, VimRef, uint32_t, uint32_t* h) {
    *h = 3;
    return 0;
  }
  // Every field filled to its end, none terminated.
  static vim::Status Header(uint32_t, uint32_t count, VimAttrDesc* d) {
    for (uint32_t i = 0; i < count; ++i) {
      if (d[i].attribute == vim::kSender) {
        auto* r = static_cast<VimRecipient*>(d[i].value);
        std::memset(r->name, 'n', sizeof r->name);
        std::memset(r->address, 'a', sizeof r->address);
      } else if (d[i].attribute == vim::kSubject) {
        std::memset(d[i].value, 's', d[i].size);
      } else if (d[i].attribute == vim::kDateTime) {
        // Uses the "not given" values for both date and time, which the adapter must turn into a
        // message date of 0.
        VimDateTime none{0, 0xFFFFFFFF, 0xFFFFFFFF};
        std::memcpy(d[i].value, &none, sizeof none);
      }
    }
    return 0;
  }
  static vim::Status Items(uint32_t, VimRef* position, int32_t, uint16_t* count, VimItem* item,
                           uint32_t, void*, uint16_t* more) {
    std::memset(item, 0, sizeof *item);
    // The first call gives a text item and the second a file item, then more becomes 0. The text
    // comes first here, although the adapter puts the file list ahead of it in the body.
    if (position->word0 == 0) {
      item->itemClass = vim::kItemText;
    } else {
      item->itemClass = vim::kItemFile;
      std::memset(item->name, 'f', sizeof item->name);
      std::memset(item->description, 'd', sizeof item->description);
    }
    ++position->word0;
    *count = 1;
    *more = position->word0 < 2;
    return 0;
  }
  static vim::Status OpenItem(uint32_t, VimRef, const char*, uint32_t, uint32_t* h) {
    *h = 4;
    return 0;
  }
  static vim::Status ReadItem(uint32_t, VimReadBuffer* b) {
    // The end of the text is a chunk of size 0. With chunksLeft at 2, two calls fill the buffer
    // and the third ends the item.
    if (chunksLeft-- <= 0) {
      b->size = 0;
      b->returned = 0;
      return 0;
    }
    // Fills the buffer to its last byte, with no terminator for the reader to find.
    std::memset(b->buffer, 't', b->size);
    b->returned = returnedLength;
    return 0;
  }
  static vim::Status NoRecipients(uint32_t, uint32_t, VimRef*, int32_t, uint32_t, VimAttrDesc*,
                                  uint16_t* count, uint16_t* more) {
    *count = 0;
    *more = 0;
    return 0;
  }
  static vim::Status Create(uint32_t, const char*, uint32_t* h) {
    *h = 5;
    return 0;
  }
  static vim::Status SetHeader(uint32_t, uint32_t selector, uint32_t size, const void* value) {
    // Copied by the given size and not as a C string, because number values contain zero bytes.
    headers.emplace_back(selector, std::string(static_cast<const char*>(value), size));
    return 0;
  }
  static vim::Status SetRecipient(uint32_t, uint32_t cls, const VimRecipient* r) {
    recipients.emplace_back(cls, r->name, r->address);
    return 0;
  }
  static vim::Status SetItem(uint32_t, uint32_t, const char*, uint32_t, uint32_t,
                             const VimText* t) {
    text.assign(t->text, t->length);
    return 0;
  }
  static vim::Status Send(uint32_t, void*, uint32_t) { return 0; }
  static vim::Status Close(uint32_t) { return 0; }
  // Claims more references than the batch holds.
  static vim::Status Overcount(uint32_t, VimRef* position, int32_t, uint32_t, VimAttrDesc* d,
                               uint16_t* count, uint32_t, void*, void*, uint16_t* more) {
    // Writes no more entries than there is room for; the lie is in the count set afterwards. The
    // position moves by the true number before that count is overwritten.
    for (uint16_t k = 0; k < *count; ++k) {
      static_cast<VimRef*>(d[0].value)[k] = {static_cast<uint32_t>(k + 1), 9};
      static_cast<uint16_t*>(d[1].value)[k] = 1;
    }
    position->word0 += *count;
    *count = 50;
    *more = 0;
    return 0;
  }
  // Always more address books, never one of them.
  static vim::Status NoBooks(uint32_t, VimRef*, int32_t, uint32_t, VimAttrDesc*, uint16_t* count,
                             uint16_t* more) {
    *count = 0;
    *more = 1;
    return 0;
  }
  static vim::Status OpenBook(uint32_t, const char*, uint32_t* b) {
    *b = 6;
    return 0;
  }
  static vim::Status Match(uint32_t, const char*, uint32_t, uint32_t, uint32_t, const char*,
                           uint32_t, VimRef*, void*) {
    return 0;
  }
  static vim::Status Entry(uint32_t, VimRef, void*, uint32_t, VimAttrDesc*) { return 0; }
};

// Runs the same adapter over the functions in Fake, put in place of vim32.so through a table of
// names. This lets a test return counts, lengths and unterminated fields that the real library
// would not, and see exactly what the adapter passes out.
class HostileVim : public VimAdapter {
 protected:
  void SetUp() override {
    VimAdapter::SetUp();
    // Left-overs from an earlier test would change the counts. The chunk settings are not reset
    // here, so a test that reads text sets them itself.
    Fake::inbox.clear();
    Fake::batches.clear();
    Fake::emptyFinalBatch = false;
    Fake::headers.clear();
    Fake::recipients.clear();
    Fake::text.clear();
    auto& f = table["vim32.so"];
    f["VIMInitialize"] = reinterpret_cast<void*>(&Fake::Ok);
    f["VIMTerminate"] = reinterpret_cast<void*>(&Fake::Ok);
    f["VIMQueryCapability"] = reinterpret_cast<void*>(&Fake::Query);
    f["VIMOpenSession"] = reinterpret_cast<void*>(&Fake::OpenSession);
    f["VIMCloseSession"] = reinterpret_cast<void*>(&Fake::Close);
    f["VIMOpenMessageContainer"] = reinterpret_cast<void*>(&Fake::OpenContainer);
    f["VIMCloseMessageContainer"] = reinterpret_cast<void*>(&Fake::Close);
    f["VIMEnumerateMessages"] = reinterpret_cast<void*>(&Fake::Enumerate);
    f["VIMOpenMessage"] = reinterpret_cast<void*>(&Fake::OpenMessage);
    f["VIMCloseMessage"] = reinterpret_cast<void*>(&Fake::Close);
    f["VIMGetMessageHeader"] = reinterpret_cast<void*>(&Fake::Header);
    f["VIMEnumerateMessageItems"] = reinterpret_cast<void*>(&Fake::Items);
    f["VIMOpenMessageItem"] = reinterpret_cast<void*>(&Fake::OpenItem);
    f["VIMReadMessageItem"] = reinterpret_cast<void*>(&Fake::ReadItem);
    f["VIMCloseMessageItem"] = reinterpret_cast<void*>(&Fake::Close);
    f["VIMEnumerateMessageRecipients"] = reinterpret_cast<void*>(&Fake::NoRecipients);
    f["VIMCreateMessage"] = reinterpret_cast<void*>(&Fake::Create);
    f["VIMSetMessageHeader"] = reinterpret_cast<void*>(&Fake::SetHeader);
    f["VIMSetMessageRecipient"] = reinterpret_cast<void*>(&Fake::SetRecipient);
    f["VIMSetMessageItem"] = reinterpret_cast<void*>(&Fake::SetItem);
    f["VIMSendMessage"] = reinterpret_cast<void*>(&Fake::Send);
    // The library layer is given the address of the table, so a test can still add or replace
    // entries before it logs on.
    MailLibrary::SetFakeTableForTest(&table);
  }
  void TearDown() override {
    // The table is a member of this fixture, so the pointer to it is withdrawn before the fixture
    // is destroyed.
    MailLibrary::SetFakeTableForTest(nullptr);
    VimAdapter::TearDown();
  }
  void Inbox(size_t n) {
    // Numbers start at 1 and the second word is 77, so no message looks like the zero reference
    // that ends a walk. The entries are appended; a test that changes the size clears the inbox
    // first.
    for (size_t i = 0; i < n; ++i) Fake::inbox.push_back({static_cast<uint32_t>(i + 1), 77});
  }

  MailLibrary::FakeTable table;
};

// The third batch comes with more at 0, so the adapter must not ask for a fourth. The recorded
// counts show that as well as the batch size.
TEST_F(HostileVim, TheInboxComesInBatchesOfTen) {
  Inbox(23);
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0);
  EXPECT_EQ(Walk(*adapter).size(), 23u);
  EXPECT_EQ(Fake::batches, (std::vector<uint16_t>{10, 10, 3}));
}

// With 10 or 20 messages the last full batch still says there is more, and an empty one follows.
// The adapter must take that as the end and not hand out entries left in its arrays. Size 0 makes
// the very first batch the empty one.
TEST_F(HostileVim, AnEmptyFinalBatchEndsTheWalk) {
  Fake::emptyFinalBatch = true;
  for (size_t size : {10u, 20u, 3u, 0u}) {
    SCOPED_TRACE(size);
    Fake::inbox.clear();
    Inbox(size);
    auto adapter = Make();
    ASSERT_EQ(adapter->LogonMailSystem(), 0);
    std::vector<MailReference> refs = Walk(*adapter);
    ASSERT_EQ(refs.size(), size);
    // Checks the order too, so a message skipped or repeated at a border shows up.
    for (size_t i = 0; i < size; ++i) EXPECT_EQ(refs[i].first, i + 1);
    adapter->LogoffMailSystem();
  }
}

TEST_F(HostileVim, FieldsAndTextChunksEndWithinTheirBuffers) {
  Inbox(1);
  struct Case {
    const char* interface;
    uint32_t returned;
  };
  // vim32 chunks are texts (this one never ends); notesvim32 gives a length
  // (this one far too long).
  const Case cases[] = {{"vim32", 0}, {"notesvim32", 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interface);
    settings.SetInterface(c.interface);
    Fake::returnedLength = c.returned;
    Fake::chunksLeft = 2;
    auto adapter = Make();
    ASSERT_EQ(adapter->LogonMailSystem(), 0);
    adapter->ClearCurrentDesktopMessage();
    ASSERT_EQ(adapter->FindNextMail(), 0);
    ASSERT_EQ(adapter->ReadMail(), 0);
    const CMessage& m = *adapter->CurrentMessage();
    EXPECT_EQ(m.subject, std::string(255, 's'));
    EXPECT_LE(m.senderName.size(), 1023u);
    EXPECT_EQ(m.senderAddress, std::string(1023, 'a'));
    EXPECT_EQ(m.date, 0);
    const std::string listed =
        "* The following file(s) are attached to this message on your Desktop:\r\n\t" +
        std::string(255, 'f') + " (" + std::string(63, 'd') + ")\r\n\r\n";
    EXPECT_EQ(m.body.substr(0, listed.size()), listed);
    // Both interfaces arrive at the same size by different ways: the endless text is stopped one
    // short of the chunk, and the claimed length of 100000 is cut to the same limit. Two chunks
    // were handed out, hence the factor of 2.
    EXPECT_EQ(m.body.size(), listed.size() + 2 * (kVimTextChunk - 1));
    adapter->LogoffMailSystem();
  }
}

// Looks at what the adapter hands to the library for one message sent under different interface
// and gateway settings.
TEST_F(HostileVim, OutgoingHeadersRecipientsAndText) {
  struct Case {
    const char* interface;
    const char* gateway;
    std::string address;
    std::string sentAddress;
  };
  // An internet address under vim32 gets " at " and the gateway, or Internet-Mail when none is
  // set, and an address in angle brackets is taken out first. A gateway already present is kept,
  // while an empty one after " at " is filled in. A name without @ stays as it is, and notesvim32
  // adds nothing.
  const Case cases[] = {
      {"vim32", "", "bob@example.org", "bob@example.org at Internet-Mail"},
      {"vim32", "SMTPGW", "Bob <bob@example.org>", "bob@example.org at SMTPGW"},
      {"vim32", "", "bob@example.org at SMTPGW", "bob@example.org at SMTPGW"},
      {"vim32", "", "bob@example.org at ", "bob@example.org at Internet-Mail"},
      {"VIM32", "", "bob", "bob"},
      {"notesvim32", "", "bob@example.org", "bob@example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " " + c.interface);
    settings.SetInterface(c.interface);
    settings.SetGateway(c.gateway);
    // The lists grow with each send, so they are emptied for the count of recipients to mean this
    // row alone.
    Fake::headers.clear();
    Fake::recipients.clear();
    auto adapter = Make();
    ASSERT_EQ(adapter->LogonMailSystem(), 0);
    CMessage message;
    message.subject = std::string(300, 'x');
    message.priority = kPriorityHigh;
    message.confirmRead = 1;
    message.body = "Body";
    message.recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "Bob", c.address));
    message.recipients.Append(std::make_unique<CRecipient>(kRecipientBcc, "Cy", "cy"));
    // Kind 4 is none of To, Cc or Bcc and is dropped, which is why two of the three recipients
    // arrive.
    message.recipients.Append(std::make_unique<CRecipient>(4, "Other", "other"));
    ASSERT_EQ(adapter->SendMail(message), 0);
    ASSERT_EQ(Fake::recipients.size(), 2u);
    EXPECT_EQ(Fake::recipients[0],
              std::make_tuple(vim::kClassTo, std::string("Bob"), c.sentAddress));
    EXPECT_EQ(std::get<0>(Fake::recipients[1]), vim::kClassBcc);
    std::map<uint32_t, std::string> headers(Fake::headers.begin(), Fake::headers.end());
    // An outgoing subject is cut from 300 to 256 characters. The header carries its own length, so
    // no place is kept for a terminator.
    EXPECT_EQ(headers[vim::kSubject], std::string(256, 'x'));
    // Numbers go out as 16-bit values with the low byte first. The length is given to std::string
    // because it would otherwise stop at the zero byte. The delivery receipt below is sent as 0
    // although nothing asked for it.
    EXPECT_EQ(headers[vim::kPriority], std::string("\x02\x00", 2));
    EXPECT_EQ(headers[vim::kReadReceipt], std::string("\x01\x00", 2));
    EXPECT_EQ(headers[vim::kDeliveryReceipt], std::string("\x00\x00", 2));
    EXPECT_EQ(headers[59], std::string("\x01\x00", 2));
    EXPECT_EQ(Fake::text, "Body");
    adapter->LogoffMailSystem();
  }
}

// Two ways a library could lead the adapter astray: a batch said to hold 50 entries, which would
// be read past the end of the arrays, and address books that promise more without giving one,
// which would loop forever.
TEST_F(HostileVim, CountsBeyondTheBatchAndEndlessEmptyBooksAreNotFollowed) {
  auto& f = table["vim32.so"];
  f["VIMEnumerateMessages"] = reinterpret_cast<void*>(&Fake::Overcount);
  f["VIMEnumerateAddressBooks"] = reinterpret_cast<void*>(&Fake::NoBooks);
  f["VIMOpenAddressBook"] = reinterpret_cast<void*>(&Fake::OpenBook);
  f["VIMMatchAddressBook"] = reinterpret_cast<void*>(&Fake::Match);
  f["VIMGetABEntryAttributes"] = reinterpret_cast<void*>(&Fake::Entry);
  f["VIMCloseAddressBook"] = reinterpret_cast<void*>(&Fake::Close);
  auto adapter = Make();
  ASSERT_EQ(adapter->LogonMailSystem(), 0);
  std::vector<MailReference> refs = Walk(*adapter);
  ASSERT_EQ(refs.size(), size_t{kVimBatch});
  // The entries are numbered from 1, so the last one accepted carries the batch size itself.
  EXPECT_EQ(refs.back().first, kVimBatch);
  std::string name, address;
  // The search must give up although more stays at 1, and report the name as not found.
  EXPECT_EQ(adapter->ResolveRecipient("bob", name, address), -1);
  adapter->LogoffMailSystem();
}

}  // namespace
}  // namespace mailadapt
