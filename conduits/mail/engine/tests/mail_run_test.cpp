// The run by sync type, its first steps (database, preferences, outbox) and
// what it reports.
#include <sys/stat.h>

#include <fstream>

#include "conduits/mail/codec/filter.h"
#include "conduits/mail/engine/tests/mail_engine_support.h"
#include "conduits/mail/store/message_mgr.h"

namespace mailtest {
namespace {

class MailRunTest : public MailEngineTest {};

TEST_F(MailRunTest, RefusedSyncTypesTouchNothing) {
  for (int type : {int{SYNC_HANDHELD_OVERWRITES}, int{SYNC_INSTALL}, int{SYNC_BACKUP},
                   int{SYNC_PROFILE_INSTALL}, 9, -1}) {
    SCOPED_TRACE(type);
    log.clear();
    commands.clear();
    int logons = 0;
    EXPECT_EQ(Run(static_cast<SyncType>(type), {},
                  [&](TestMailSystem& e) { logons = e.Calls(Op::kLogon); }),
              kMailUnknownSyncType);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(logons, 0);
  }
}

TEST_F(MailRunTest, DoNothingWritesOneLine) {
  inbox.messages.push_back(Desktop("1", "Hi", TimeOf(2024, 5, 1, 9, 30)));
  EXPECT_EQ(Run(SYNC_DO_NOTHING), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Mail - sync configured to Do Nothing");
  EXPECT_EQ(log[0].activity, kLogPlain);
  EXPECT_TRUE(commands.empty());
  EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

// Each handled type copies the inbox to a new handheld database, made with
// the run record's creator, type and card; a second run changes nothing.
TEST_F(MailRunTest, EachHandledTypeFillsTheHandheldAndASecondRunChangesNothing) {
  for (SyncType type : {SYNC_FAST, SYNC_SLOW, SYNC_DESKTOP_OVERWRITES}) {
    for (bool stable : {true, false}) {
      SCOPED_TRACE(std::to_string(type) + (stable ? " stable ids" : " unstable ids"));
      model.databases.clear();
      std::filesystem::remove(StorePath());
      inbox = Inbox{};
      inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
      inbox.messages.push_back(Desktop("2", "Budget", TimeOf(2024, 5, 2, 10, 0)));
      stableIds = stable;
      log.clear();
      ASSERT_EQ(Run(type), 0) << AllLog();
      EXPECT_EQ(EndActivity(), kLogSectionEndOk);
      handheld::Database* db = model.FindDatabase(kMailDbName, 0);
      ASSERT_NE(db, nullptr);
      EXPECT_EQ(db->creator, kMailCreator);
      EXPECT_EQ(db->type, kConduitDatabaseType);
      EXPECT_EQ(Subjects(kMailInbox), (std::vector<std::string>{"Budget", "Lunch"}));

      const std::string stored = StoreBytes();
      const std::vector<std::string> records = Snapshot();
      commands.clear();
      ASSERT_EQ(Run(type == SYNC_DESKTOP_OVERWRITES ? SYNC_FAST : type), 0) << AllLog();
      EXPECT_EQ(Count(kCmdWriteRecord), 0);
      EXPECT_EQ(Snapshot(), records);
      // Unstable ids are new at every logon, and the store keeps this run's.
      if (stable) {
        EXPECT_EQ(StoreBytes(), stored);
      }
      EXPECT_EQ(inbox.Present().size(), 2u);
      EXPECT_TRUE(Unregistered());
    }
  }
}

TEST_F(MailRunTest, ARecordOfTheRunGoesOutWithItsFields) {
  InboxMessage m = Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30), "a\r\nb");
  m.recipients.push_back({2, "Cy", "cy@example.org"});
  inbox.messages.push_back(m);
  ASSERT_EQ(Run(SYNC_FAST), 0);
  ASSERT_EQ(MailDb().records.size(), 1u);
  const handheld::Record& r = MailDb().records[0];
  // Date word, hour, minute, flags (normal priority; the account is in cc).
  EXPECT_EQ(r.data[0] << 8 | r.data[1], DateWord(2024, 5, 1));
  EXPECT_EQ(r.data[2], 9);
  EXPECT_EQ(r.data[3], 30);
  EXPECT_EQ(FlagsOf(r.data), kPriorityNormalBits);
  EXPECT_EQ(TextsOf(r.data),
            (std::vector<std::string>{"Lunch", "ann@example.org (Ann Lee)", "bob@example.org (Bob)",
                                      "cy@example.org (Cy)", "", "", "", "a\nb"}));
  EXPECT_EQ(r.category, kMailInbox);
}

TEST_F(MailRunTest, AFailedLogonEndsTheRunWithoutTheStore) {
  std::ofstream(StorePath()) << "old";
  const int32_t result = Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kLogon); });
  EXPECT_EQ(result, kMailLogonFailed);
  EXPECT_TRUE(LoggedWith(
      "   - Failed while trying to Logon to the Desktop Mail System.  Please check your Vorn "
      "Mail settings.  Launch Mail Setup through the Windows Start menu on your desktop. Select "
      "Programs, Vorn Desktop program group, and choose the Mail Setup icon.",
      kLogCopyToDesktopFailed));
  EXPECT_TRUE(LoggedWith("-- Mail", kLogPlain));
  EXPECT_TRUE(LoggedWith("Mail", kLogSectionEndError));
  EXPECT_EQ(Count(kCmdOpenDb), 0);
  EXPECT_EQ(StoreBytes(), "old");
  EXPECT_TRUE(Unregistered());
}

// Mail not set up: the one-time warning, section end 20, nothing else.
TEST_F(MailRunTest, MailNotSetUpEndsQuietly) {
  std::filesystem::remove(userFolder + "/sync.ini");
  int logons = -1;
  EXPECT_EQ(Run(SYNC_FAST, {}, [&](TestMailSystem& e) { logons = e.Calls(Op::kLogon); }), 0);
  EXPECT_EQ(logons, 0);
  EXPECT_TRUE(LoggedWith("Mail", kLogSectionEndOk));
  EXPECT_EQ(Count(kCmdOpenDb), 0);
  EXPECT_TRUE(Unregistered());
}

TEST_F(MailRunTest, OutboxSentAndRefused) {
  AddRecord(0x10, 0, kMailOutbox,
            MailRecord(DateWord(2024, 5, 3), 8, 0, kPriorityNormalBits,
                       {"Sent one", "", "cy@example.org (Cy)", "", "", "Body\none"}));
  AddRecord(0x11, 0, kMailOutbox,
            MailRecord(0, 0, 0, kPriorityNormalBits, {"Refused A", "", "x@y", "", "", ""}));
  AddRecord(0x12, 0, kMailOutbox,
            MailRecord(0, 0, 0, kPriorityNormalBits, {"Refused B", "", "z@y", "", "", ""}));
  // The mail system refuses the second; the deletes of the others bring the
  // handheld's read position back to it, and it is neither sent nor counted
  // again.
  EXPECT_EQ(Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kSend, 2); }), 0) << AllLog();
  ASSERT_EQ(inbox.sent.size(), 2u);
  EXPECT_EQ(inbox.sent[0].subject, "Sent one");
  EXPECT_EQ(inbox.sent[0].body, "Body\r\none");
  EXPECT_EQ(inbox.sent[0].recipients, (std::vector<Person>{{1, "Cy", "cy@example.org"}}));
  EXPECT_EQ(Subjects(kMailOutbox), std::vector<std::string>{"Refused A"});
  EXPECT_EQ(Lines("   - Could not send the following message to the Desktop Mail System:"), 1);
  EXPECT_NE(model.log.find("1 of your message(s) could not be sent, please check your outbox and "
                           "make proper corrections before sending again.\n\n"),
            std::string::npos)
      << model.log;
}

TEST_F(MailRunTest, TwoRefusedMessagesAreCountedInTheHandheldLog) {
  for (uint32_t id : {0x11u, 0x12u}) {
    AddRecord(id, 0, kMailOutbox, MailRecord(0, 0, 0, 0, {"No", "", "x@y", "", "", ""}));
  }
  EXPECT_EQ(Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kSend); }), 0);
  EXPECT_EQ(Subjects(kMailOutbox).size(), 2u);
  EXPECT_EQ(Lines("   - Could not send the following message to the Desktop Mail System:"), 2);
  EXPECT_NE(model.log.find("2 of your message(s) could not be sent, please check your outbox and "
                           "make proper corrections before sending again.\n\n"),
            std::string::npos);
  EXPECT_FALSE(
      Logged("2 of your message(s) could not be sent, please check your outbox and make "
             "proper corrections before sending again.\n\n"));
}

// Send only: the outbox goes, nothing comes from the inbox, and the store is
// written back as it was.
TEST_F(MailRunTest, SendOnlyModeSendsTheOutboxAlone) {
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  ASSERT_EQ(Run(SYNC_FAST), 0);
  const std::string before = StoreBytes();
  inbox.messages.push_back(Desktop("2", "New", TimeOf(2024, 5, 2, 9, 30)));
  AddRecord(0x20, 0, kMailOutbox, MailRecord(0, 0, 0, 0, {"Out", "", "x@y", "", "", ""}));
  SetFilter(FilterPreference(1, 1, 0, 4000));
  for (SyncType type : {SYNC_FAST, SYNC_DESKTOP_OVERWRITES}) {
    SCOPED_TRACE(type);
    commands.clear();
    ASSERT_EQ(Run(type), 0) << AllLog();
    EXPECT_EQ(Count(kCmdWriteRecord), 0);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Lunch"});
    EXPECT_EQ(StoreBytes(), before);
  }
  EXPECT_EQ(inbox.sent.size(), 1u);
}

// The preference of the session's kind decides; the signature is read too.
TEST_F(MailRunTest, TheSessionKindChoosesTheFilterPreference) {
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  SetFilter(FilterPreference(1, 1, 0, 4000), 1);  // cradle: send only
  SetFilter(FilterPreference(0, 1, 0, 4000), 2);  // modem or network: all mail
  model.preferences[{kMailCreator, 3, true}] = handheld::Preference{1, Bytes{'S', 'i', 'g', 0}};
  std::string signature;
  ASSERT_EQ(Run(SYNC_FAST, {}, [&](TestMailSystem& e) { signature = e.Filter()->signature; }), 0);
  EXPECT_TRUE(Subjects().empty());
  EXPECT_EQ(signature, "Sig");
  info.remoteLink = 1;
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Lunch"});
}

// A failed run is the run's result, so that the manager does not call it
// successful; a cancel from the handheld too.
TEST_F(MailRunTest, AFailedRunReturnsItsError) {
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  FailCommand(kCmdWriteRecord, 1, 0);  // the link goes at the first write
  const int32_t lost = Run(SYNC_FAST);
  EXPECT_EQ(lost, SR_CONNECTION_LOST);
  EXPECT_TRUE(IsFatalConduitResult(lost));
  EXPECT_TRUE(LoggedWith("Mail", kLogSectionEndError));

  Reconnect();
  FailCommand(kCmdOpenDb, Count(kCmdOpenDb) + 1, handheld::kErrCancelled);
  const int32_t cancelled = Run(SYNC_FAST);
  EXPECT_NE(cancelled, 0);
  EXPECT_TRUE(LoggedWith("   - Could not open Handheld's Email Database.", kLogReadFailed));
}

// A lost link: the store is saved and the mail system logged off, but no
// further command, not even the close, reaches the handheld.
TEST_F(MailRunTest, ALostLinkEndsAllHandheldCalls) {
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  inbox.messages.push_back(Desktop("2", "Later", TimeOf(2024, 5, 1, 9, 31)));
  FailCommand(kCmdWriteRecord, 1, 0);
  int logoffs = 0;
  EXPECT_EQ(Run(SYNC_FAST, {}, [&](TestMailSystem& e) { logoffs = e.Calls(Op::kLogoff); }),
            SR_CONNECTION_LOST);
  EXPECT_EQ(commands.back(), kCmdWriteRecord);
  EXPECT_EQ(Count(kCmdWriteRecord), 1);
  EXPECT_EQ(logoffs, 1);
  CMessageMgr store;
  ASSERT_EQ(store.Load(StorePath()), 0);
  EXPECT_EQ(store.GetCount(), 2);  // the inbox pass had run
}

// The outbox read: a failure other than the end of the records is logged
// and ends the run; after a lost link not even the handheld log is written.
TEST_F(MailRunTest, AFailedOutboxReadIsLoggedAndReturned) {
  AddRecord(0x11, 0, kMailOutbox, MailRecord(0, 0, 0, 0, {"No", "", "x@y", "", "", ""}));
  AddRecord(0x12, 0, kMailOutbox, MailRecord(0, 0, 0, 0, {"No 2", "", "x@y", "", "", ""}));
  FailCommand(kCmdReadNextInCategory, 2, handheld::kErrSystem);
  EXPECT_NE(Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kSend); }), 0);
  EXPECT_TRUE(LoggedWith("   - Could not read the next Vorn organizer record.", kLogReadFailed));
  EXPECT_TRUE(Logged("     Please check your connections and try again."));
  EXPECT_EQ(Count(kCmdReadNextModified), 0);

  Reconnect();
  commands.clear();
  FailCommand(kCmdReadNextInCategory, 2, 0);
  EXPECT_EQ(Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kSend); }), SR_CONNECTION_LOST);
  EXPECT_EQ(commands.back(), kCmdReadNextInCategory);
  EXPECT_EQ(Count(kCmdAddLogEntry), 0);

  // The link lost with the handheld log's note of the refused ones.
  Reconnect();
  FailCommand(kCmdAddLogEntry, 1, 0);
  EXPECT_EQ(Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kSend); }), SR_CONNECTION_LOST);
  EXPECT_EQ(commands.back(), kCmdAddLogEntry);
}

// A store that could not be read whole is kept aside, not overwritten by
// what was read of it, and the log names where it went.
TEST_F(MailRunTest, ADamagedStoreIsKeptAndLogged) {
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  const std::string damaged("\x05\x00\x00\x00\x01", 5);  // five messages, a cut first one
  {
    std::ofstream out(StorePath(), std::ios::binary);
    out << damaged;
  }
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  std::string kept;
  ASSERT_TRUE(platform::ReadFile(StorePath() + ".bad", 1024, kept));
  EXPECT_EQ(kept, damaged);
  EXPECT_TRUE(
      LoggedWith("   - The Desktop mail file could not be read whole; the old file was "
                 "kept as " +
                     StorePath() + ".bad.",
                 kLogSaveFailed))
      << AllLog();
  CMessageMgr store;
  EXPECT_EQ(store.Load(StorePath()), 0);
  EXPECT_EQ(store.GetCount(), 1);
}

TEST_F(MailRunTest, AStoreThatCannotBeSavedIsReported) {
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  std::strcpy(info.localFileName, "missing/mail.dat");  // a folder that is not there
  EXPECT_EQ(Run(SYNC_FAST), 0);
  EXPECT_TRUE(LoggedWith("   - Could not save the Desktop file.", kLogSaveFailed));
  EXPECT_TRUE(
      Logged("     Your Desktop disk may be full.  Check the disk space and Tandry again."));
}

// The password reaches the mail system, never the log.
TEST_F(MailRunTest, ThePasswordIsNeverLogged) {
  const std::string secret = "Zebra-4471";
  settings.SetPassword(secret);
  ASSERT_EQ(settings.Save(folder), 0);
  inbox.password = secret;
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  ASSERT_EQ(Run(SYNC_FAST, [](TestMailSystem& e) { e.Fail(Op::kLogon); }), kMailLogonFailed);
  ASSERT_EQ(Run(SYNC_DESKTOP_OVERWRITES), 0);
  EXPECT_EQ(AllLog().find(secret), std::string::npos);
  EXPECT_EQ(model.log.find(secret), std::string::npos);
  EXPECT_EQ(inbox.logons, 2u);
}

// After a desktop-overwrites run the settings are written back.
TEST_F(MailRunTest, DesktopOverwritesSavesTheSettings) {
  settings.SetProfile("Not Applicable");
  ASSERT_EQ(Run(SYNC_DESKTOP_OVERWRITES), 0);
  CMailSettings read;
  ASSERT_EQ(read.Load(folder), 0);
  EXPECT_EQ(read.GetProfile(), "");
  EXPECT_EQ(read.GetSystem(), "Test Mail");
}

TEST_F(MailRunTest, DescribeMessageLine) {
  TestMailSystem engine(nullptr, &info, inbox);
  CMessage m;
  m.subject = "Subject";
  EXPECT_EQ(engine.DescribeMessage(m), ", Subject");
  m.recipients.Append(std::make_unique<CRecipient>(2, "Cc Person", "cc@x"));
  m.recipients.Append(std::make_unique<CRecipient>(1, "", "to-address-that-is-long@example.org"));
  EXPECT_EQ(engine.DescribeMessage(m), "\tTo: to-address-that-is-l, Subject");
  m.senderAddress = "a@b";
  m.date = static_cast<int32_t>(TimeOf(2024, 3, 7, 23, 59));
  EXPECT_EQ(engine.DescribeMessage(m), "\tFrom: a@b, 3/7/2024, Subject");
  m.senderName = "A Name Longer Than Twenty";
  m.subject = std::string(200, 's');
  const std::string line = engine.DescribeMessage(m);
  EXPECT_EQ(line.size(), 128u);
  EXPECT_EQ(line.substr(0, 37), "\tFrom: A Name Longer Than T, 3/7/2024");
}

}  // namespace
}  // namespace mailtest

namespace mailtest {
namespace {

// POSTLANG carries the engine's texts as the own table does, and the other
// mail texts besides; every engine text is in our range.
TEST(MailTexts, TheLanguageLibraryHoldsTheOwnTable) {
  const OwnStringTable& own = MailOwnTexts();
  for (uint32_t i = 0; i < own.count; ++i) {
    EXPECT_GE(own.entries[i].id, 81500u);
    EXPECT_LE(own.entries[i].id, 81599u);
  }
  int error = -1;
  HLANG lib = OpenLanguageLibrary("POSTLANG.DLL", nullptr, &error);
  ASSERT_NE(lib, nullptr) << error;
  for (uint32_t i = 0; i < own.count; ++i) {
    EXPECT_EQ(vorncmn::LoadString(lib, own.entries[i].id), own.entries[i].text);
  }
  // The settings' and the dialog's lists are in it too.
  EXPECT_EQ(vorncmn::LoadString(lib, 81600), "Mail");
  EXPECT_EQ(vorncmn::LoadString(lib, 81610), "Change Tandry Action");
  CloseLanguageLibrary(lib, nullptr);
}

}  // namespace
}  // namespace mailtest
