// The sync passes: what a change on either side does at the next sync.
#include "conduits/mail/engine/tests/mail_engine_support.h"
#include "conduits/mail/store/message_mgr.h"

namespace mailtest {
namespace {

class MailPassesTest : public MailEngineTest {
 protected:
  // Two inbox messages synchronised once, both sides alike.
  void SyncTwo() {
    inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
    inbox.messages.push_back(Desktop("2", "Budget", TimeOf(2024, 5, 2, 10, 0)));
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Budget", "Lunch"}));
    commands.clear();
    log.clear();
  }
  handheld::Record& BySubject(const std::string& subject) {
    for (handheld::Record& r : MailDb().records) {
      if (TextsOf(r.data)[0] == subject) return r;
    }
    ADD_FAILURE() << "no record " << subject;
    return MailDb().records.front();
  }
  // The store as saved, by subject.
  std::map<std::string, CMessage*> Stored(CMessageMgr& store) {
    std::map<std::string, CMessage*> out;
    EXPECT_EQ(store.Load(StorePath()), 0);
    store.Enumerate([&](int32_t, CMessage& m) { out[m.subject] = &m; });
    return out;
  }
  // A second run finds nothing to do on the handheld.
  void ExpectSettled() {
    commands.clear();
    const std::string before = StoreBytes();
    const std::vector<std::string> records = Snapshot();
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    EXPECT_EQ(Count(kCmdWriteRecord), 0);
    EXPECT_EQ(Snapshot(), records);
    // Unstable ids are new at every logon, and the store keeps this run's.
    if (stableIds) {
      EXPECT_EQ(StoreBytes(), before);
    }
  }
};

TEST_F(MailPassesTest, ReadOnTheHandheldIsMarkedReadOnTheDesktop) {
  for (bool stable : {true, false}) {
    SCOPED_TRACE(stable);
    stableIds = stable;
    model.databases.clear();
    std::filesystem::remove(StorePath());
    inbox = Inbox{};
    SyncTwo();
    handheld::Record& r = BySubject("Lunch");
    r.data[4] |= kFlagRead >> 8;
    r.attributes |= handheld::kAttrDirty;
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    EXPECT_TRUE(inbox.Find("1")->read);
    EXPECT_FALSE(inbox.Find("2")->read);
    EXPECT_EQ(Count(kCmdWriteRecord), 0);
    ExpectSettled();
  }
}

TEST_F(MailPassesTest, ReadOnTheDesktopRewritesTheHandheldRecord) {
  SyncTwo();
  inbox.Find("2")->read = true;
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  EXPECT_EQ(Count(kCmdWriteRecord), 1);
  EXPECT_EQ(FlagsOf(BySubject("Budget").data) & kFlagRead, kFlagRead);
  EXPECT_EQ(FlagsOf(BySubject("Lunch").data) & kFlagRead, 0);
  ExpectSettled();
}

TEST_F(MailPassesTest, DeletedOnTheHandheldIsReadAndDeletedOnTheDesktop) {
  for (int how : {0, 1}) {  // deleted, or moved to the deleted category
    SCOPED_TRACE(how);
    model.databases.clear();
    std::filesystem::remove(StorePath());
    inbox = Inbox{};
    SyncTwo();
    handheld::Record& r = BySubject("Lunch");
    if (how == 0) {
      r.attributes |= handheld::kAttrDeleted;
    } else {
      r.category = kMailDeleted;
      r.attributes |= handheld::kAttrDirty;
    }
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    EXPECT_TRUE(inbox.Find("1")->read);
    EXPECT_TRUE(inbox.Find("1")->deleted);
    EXPECT_FALSE(inbox.Find("2")->deleted);
    EXPECT_EQ(MailDb().records.size(), 1u);  // purged on the handheld
    CMessageMgr store;
    EXPECT_EQ(Stored(store).count("Lunch"), 0u);
    ExpectSettled();
  }
}

// Kept on the handheld (category 3 or 4): gone from the desktop inbox, the
// handheld's version kept in mail.dat.
TEST_F(MailPassesTest, MovedToAKeptCategoryLeavesTheDesktopInbox) {
  for (uint8_t category : {uint8_t{3}, uint8_t{4}}) {
    SCOPED_TRACE(int{category});
    model.databases.clear();
    std::filesystem::remove(StorePath());
    inbox = Inbox{};
    SyncTwo();
    handheld::Record& r = BySubject("Budget");
    r.category = category;
    r.attributes |= handheld::kAttrDirty;
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    EXPECT_TRUE(inbox.Find("2")->deleted);
    EXPECT_TRUE(inbox.Find("2")->read);
    EXPECT_EQ(Subjects(category), std::vector<std::string>{"Budget"});
    CMessageMgr store;
    std::map<std::string, CMessage*> stored = Stored(store);
    ASSERT_EQ(stored.count("Budget"), 1u);
    EXPECT_EQ(stored["Budget"]->category, category);
    EXPECT_EQ(stored["Budget"]->onHandheld, 1);
    ExpectSettled();
  }
}

// A kept message changed on the handheld: mail.dat takes the new version.
TEST_F(MailPassesTest, AKeptMessageChangedOnTheHandheldReplacesTheStoredOne) {
  SyncTwo();
  handheld::Record& r = BySubject("Budget");
  r.category = 3;
  r.attributes |= handheld::kAttrDirty;
  ASSERT_EQ(Run(SYNC_FAST), 0);
  handheld::Record& again = BySubject("Budget");
  again.data = MailRecord(DateWord(2024, 5, 2), 10, 0, 0,
                          {"Budget v2", "ann@example.org (Ann Lee)", "", "", "", "edited"});
  again.attributes |= handheld::kAttrDirty;
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  CMessageMgr store;
  std::map<std::string, CMessage*> stored = Stored(store);
  EXPECT_EQ(stored.count("Budget"), 0u);
  ASSERT_EQ(stored.count("Budget v2"), 1u);
  EXPECT_EQ(stored["Budget v2"]->body, "edited");
  EXPECT_EQ(stored["Budget v2"]->category, 3);
  ExpectSettled();
}

TEST_F(MailPassesTest, GoneFromTheDesktopInboxLeavesTheHandheld) {
  SyncTwo();
  inbox.Find("1")->deleted = true;
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Budget"});
  EXPECT_EQ(MailDb().records.size(), 1u);
  CMessageMgr store;
  std::map<std::string, CMessage*> stored = Stored(store);
  EXPECT_EQ(stored.count("Lunch"), 0u);
  EXPECT_EQ(stored.count("Budget"), 1u);
  ExpectSettled();
}

TEST_F(MailPassesTest, UnreadOnlyModeRemovesWhatWasReadOnEitherSide) {
  SetFilter(FilterPreference(3, 1, 0, 4000));
  inbox.messages.push_back(Desktop("3", "Already read", TimeOf(2024, 5, 3, 8, 0), "x", true));
  SyncTwo();
  // The read one never went.
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Budget", "Lunch"}));
  inbox.Find("1")->read = true;
  handheld::Record& r = BySubject("Budget");
  r.data[4] |= kFlagRead >> 8;
  r.attributes |= handheld::kAttrDirty;
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  EXPECT_TRUE(Subjects().empty());
  EXPECT_TRUE(inbox.Find("2")->read);
  EXPECT_FALSE(inbox.Find("2")->deleted);
  ExpectSettled();
}

TEST_F(MailPassesTest, HandheldRecordsTheStoreDoesNotKnow) {
  AddRecord(0x30, 0, 3, MailRecord(0, 0, 0, 0, {"Kept note", "", "", "", "", "mine"}));
  AddRecord(0x31, 0, 4, MailRecord(0, 0, 0, 0, {"Kept too", "", "", "", "", ""}));
  AddRecord(0x32, 0, kMailInbox, MailRecord(0, 0, 0, 0, {"Stray inbox", "", "", "", "", ""}));
  AddRecord(0x33, 0, kMailDeleted, MailRecord(0, 0, 0, 0, {"Stray deleted", "", "", "", "", ""}));
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Kept note", "Kept too"}));
  CMessageMgr store;
  std::map<std::string, CMessage*> stored = Stored(store);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored["Kept note"]->recordId, 0x30u);
  EXPECT_EQ(stored["Kept note"]->body, "mine");
  ExpectSettled();
}

// A record the store knows by content, under an id it has not seen (the
// handheld was restored): it takes the new id and is not sent twice.
TEST_F(MailPassesTest, AKnownRecordUnderANewIdIsRecognised) {
  SyncTwo();
  handheld::Record& r = BySubject("Lunch");
  r.id = 0x7777;
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Budget", "Lunch"}));
  CMessageMgr store;
  EXPECT_EQ(Stored(store)["Lunch"]->recordId, 0x7777u);
  ExpectSettled();
}

TEST_F(MailPassesTest, ByteBudgetAfterTheHandheldIsFull) {
  SetFilter(FilterPreference(0, 1, 0, 30000));
  // Record sizes: the texts' lengths plus 15.
  auto sized = [](std::string id, std::string subject, size_t bytes) {
    InboxMessage m;
    m.id = std::move(id);
    m.subject = std::move(subject);
    m.date = TimeOf(2024, 1, 1, 0, 0);
    m.body = std::string(bytes - 15 - m.subject.size(), 'b');
    return m;
  };
  inbox.messages.push_back(sized("1", "Five", 5000));
  inbox.messages.push_back(sized("2", "Six", 6000));
  inbox.messages.push_back(sized("3", "Three", 3000));
  FailCommand(kCmdWriteRecord, 1, handheld::kErrNoSpace);
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  EXPECT_EQ(Count(kCmdWriteRecord), 2);  // 5000 refused, 6000 not tried, 3000 written
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Three"});
  EXPECT_EQ(MailDb().records[0].data.size(), 3000u);
  EXPECT_EQ(Lines("   - Could not copy the following record to the Vorn organizer:"), 2);
  EXPECT_EQ(
      Lines("     Your Vorn organizer may be full.  Check the organizer's Memory Application."), 2);
  EXPECT_TRUE(LoggedWith("   - Could not copy the following record to the Vorn organizer:",
                         kLogCopyToHandheldFailed));
  EXPECT_EQ(RecordByteBudget(), 2000u);
}

TEST_F(MailPassesTest, AnEmptyMessageIsNeverWritten) {
  InboxMessage empty;
  empty.id = "e";
  empty.date = TimeOf(2024, 1, 1, 0, 0);
  empty.senderAddress = "a@b";
  inbox.messages.push_back(empty);
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_EQ(Count(kCmdWriteRecord), 0);
}

TEST_F(MailPassesTest, ARejectedMessageIsDroppedAndFetchedAgain) {
  SetFilter(FilterPreference(2, 0, 0, 4000, "", "", "sale"));
  inbox.messages.push_back(Desktop("1", "Big SALE today", TimeOf(2024, 5, 1, 9, 30)));
  inbox.messages.push_back(Desktop("2", "Minutes", TimeOf(2024, 5, 1, 9, 31)));
  int reads = 0;
  ASSERT_EQ(Run(SYNC_FAST, {}, [&](TestMailSystem& e) { reads = e.Calls(Op::kRead); }), 0);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Minutes"});
  CMessageMgr store;
  EXPECT_EQ(Stored(store).count("Big SALE today"), 0u);
  ASSERT_EQ(Run(SYNC_FAST, {}, [&](TestMailSystem& e) { reads = e.Calls(Op::kRead); }), 0);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Minutes"});
}

TEST_F(MailPassesTest, ALongBodyIsTruncatedWithANotice) {
  inbox.messages.push_back(Desktop("1", "Long", TimeOf(2024, 5, 1, 9, 30), std::string(5000, 'x')));
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_TRUE(LoggedWith("   - The following message was truncated on the Handheld:", kLogPlain));
  EXPECT_TRUE(Logged("\tFrom: Ann Lee, 5/1/2024, Long"));
  CMessageMgr store;
  EXPECT_EQ(Stored(store)["Long"]->truncated, 1);
  // Still recognised by its content after the handheld forgets its id.
  BySubject("Long").id = 0x4242;
  log.clear();
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Long"});
}

// Desktop overwrites handheld: the handheld's inbox, deleted and kept mail
// is replaced by what the desktop holds; the outbox stays for sending.
TEST_F(MailPassesTest, DesktopOverwritesReplacesTheHandheldsMail) {
  SyncTwo();
  AddRecord(0x50, handheld::kAttrDirty, kMailInbox,
            MailRecord(0, 0, 0, 0, {"Handheld only", "", "", "", "", ""}));
  BySubject("Lunch").category = 3;
  BySubject("Lunch").attributes |= handheld::kAttrDirty;
  ASSERT_EQ(Run(SYNC_DESKTOP_OVERWRITES), 0) << AllLog();
  EXPECT_EQ(Subjects(kMailInbox), (std::vector<std::string>{"Budget", "Lunch"}));
  EXPECT_FALSE(inbox.Find("1")->deleted);
  ExpectSettled();
}

}  // namespace
}  // namespace mailtest

namespace mailtest {
namespace {

class MailLinesTest : public MailEngineTest {};

// The problem lines of the passes, each with its activity, and the run going
// on or ending as it should.
TEST_F(MailLinesTest, ThePassesReportTheirProblems) {
  // A preference the codec refuses: the line, and the run goes on.
  SetFilter(Bytes{0, 1, 0});
  inbox.messages.push_back(Desktop("1", "Lunch", TimeOf(2024, 5, 1, 9, 30)));
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_TRUE(
      LoggedWith("   - Could not read the Handheld's Email Preferences Database.", kLogReadFailed));
  EXPECT_EQ(Subjects(), std::vector<std::string>{"Lunch"});

  // A failed rewrite of a read mark: the modify lines; the run goes on.
  log.clear();
  inbox.Find("1")->read = true;
  FailCommand(kCmdWriteRecord, Count(kCmdWriteRecord) + 1, handheld::kErrSystem);
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_TRUE(LoggedWith("   - Could not modify the following record on the Vorn organizer:",
                         kLogCopyToHandheldFailed));
  EXPECT_TRUE(Logged("\tFrom: Ann Lee, 5/1/2024, Lunch"));

  // A failed purge: the purge lines, and it is the run's error.
  log.clear();
  FailCommand(kCmdPurgeDeleted, Count(kCmdPurgeDeleted) + 1, handheld::kErrSystem);
  EXPECT_NE(Run(SYNC_FAST), 0);
  EXPECT_TRUE(LoggedWith("   - Could not purge the deleted records on the Vorn organizer.",
                         kLogPurgeFailed));
  EXPECT_TRUE(Logged("     Please check your connections and try again."));

  // The read mark that could not be written is written by the next run.
  EXPECT_EQ(FlagsOf(MailDb().records[0].data) & kFlagRead, 0);
  ASSERT_EQ(Run(SYNC_FAST), 0);
  EXPECT_EQ(FlagsOf(MailDb().records[0].data) & kFlagRead, kFlagRead);
}

// A distribution list too long for the record's room: the record is written
// with the field notice in its place, and the log says so.
TEST_F(MailLinesTest, ADistributionListThatDoesNotFitIsOmitted) {
  SetFilter(FilterPreference(0, 1, 0, 30000));
  InboxMessage m = Desktop("1", "All hands", TimeOf(2024, 5, 1, 9, 30), std::string(30000, 'b'));
  for (int i = 0; i < 120; ++i) {
    m.recipients.push_back({1, "", "person" + std::to_string(i) + "@example.org"});
  }
  inbox.messages.push_back(m);
  ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
  ASSERT_EQ(MailDb().records.size(), 1u);
  EXPECT_EQ(TextsOf(MailDb().records[0].data)[2],
            "(The content of this field was too large.  The entire e-mail is available in your "
            "E-Mail application.)");
  EXPECT_TRUE(
      LoggedWith("   - The distribution list of the following E-Mail has been omitted due "
                 "to space limitations:",
                 kLogPlain));
}

}  // namespace
}  // namespace mailtest

namespace mailtest {
namespace {

class MailFilterModesTest : public MailEngineTest {};

// What each filter mode of the handheld's preference lets through.
TEST_F(MailFilterModesTest, EachModeCopiesWhatItShould) {
  struct Case {
    const char* name;
    Bytes preference;
    std::vector<std::string> copied;
  };
  const std::vector<Case> cases = {
      {"all mail",
       FilterPreference(0, 1, 0, 4000),
       {"Big SALE today", "Minutes", "Read", "Urgent"}},
      {"send only", FilterPreference(1, 1, 0, 4000), {}},
      {"skip matching",
       FilterPreference(2, 1, 0, 4000, "", "", "sale"),
       {"Minutes", "Read", "Urgent"}},
      {"only matching",
       FilterPreference(2, 1, 1, 4000, "", "", "sale"),
       {"Big SALE today", "Urgent"}},
      {"only matching, no high priority",
       FilterPreference(2, 0, 1, 4000, "", "", "sale"),
       {"Big SALE today"}},
      {"unread only", FilterPreference(3, 1, 0, 4000), {"Big SALE today", "Minutes", "Urgent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.databases.clear();
    std::filesystem::remove(StorePath());
    inbox = Inbox{};
    inbox.messages.push_back(Desktop("1", "Big SALE today", TimeOf(2024, 5, 1, 9, 30)));
    inbox.messages.push_back(Desktop("2", "Minutes", TimeOf(2024, 5, 1, 9, 31)));
    inbox.messages.push_back(Desktop("3", "Read", TimeOf(2024, 5, 1, 9, 32), "x", true));
    InboxMessage urgent = Desktop("4", "Urgent", TimeOf(2024, 5, 1, 9, 33));
    urgent.priority = 0;
    inbox.messages.push_back(urgent);
    SetFilter(c.preference);
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    EXPECT_EQ(Subjects(), c.copied);
  }
}

}  // namespace
}  // namespace mailtest
