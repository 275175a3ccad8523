// The four modes on their own: which handheld records each reads, where each
// record goes, and what the record buffer holds when a record arrives.
#include <filesystem>

#include "conduits/framework/tests/engine_run_support.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// The changed bit is set as well, so a fast sync, which asks only for modified records, also
// receives the deletion.
inline constexpr uint8_t kDeletedRecord = handheld::kAttrDeleted | kChanged;
inline constexpr uint8_t kArchivedRecord = handheld::kAttrArchive | kChanged;

// Just the fields the modes decide on. The defaulted comparison lets whole tables be compared as
// vectors.
struct Row {
  uint32_t id;
  int32_t status;
  bool archived;
  std::string description;
  bool operator==(const Row&) const = default;
};

// Walks the table from FindFirst until FindNext returns something other than 0, so rows come in
// table order. A null table gives an empty list.
std::vector<Row> Rows(CBaseTable* table) {
  std::vector<Row> rows;
  if (table == nullptr) return rows;
  CToDoRecord record(*table, 1);
  CBaseIterator it(*table);
  for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
    Row row{};
    record.GetRecordId(row.id);
    record.GetStatus(row.status);
    row.archived = record.IsArchived();
    record.GetDescription(row.description);
    rows.push_back(row);
  }
  return rows;
}

class ModesTest : public RunTest {
 protected:
  // An engine with both sides open, as the run has them before its mode.
  std::unique_ptr<TestEngine> Opened(SyncType type) {
    // The type must be in info before the engine is built over it.
    info.syncType = type;
    auto engine = std::make_unique<TestEngine>(&info);
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
    EXPECT_EQ(engine->OpenRemoteDatabase(), 0);
    EXPECT_EQ(engine->OpenDesktopTables(), 0);
    return engine;
  }
};

// The clean and the changed record both go to the main table with no status, the archived one goes
// to the archive table, and the deleted one goes to neither.
TEST_F(ModesTest, HandheldToDesktopSortsRecordsIntoTheTables) {
  AddHandheldItem(1, kClean, 1, ToDoBody(0xFFFF, 1, "kept"));
  AddHandheldItem(2, kChanged, 0, ToDoBody(0xFFFF, 1, "changed"));
  AddHandheldItem(3, kDeletedRecord, 0, {});
  AddHandheldItem(4, kArchivedRecord, 0, ToDoBody(0xFFFF, 1, "old"));
  auto engine = Opened(SYNC_HANDHELD_OVERWRITES);

  EXPECT_EQ(engine->CopyHandheldToDesktop(), 0);
  EXPECT_EQ(Rows(engine->MainTable()), (std::vector<Row>{{1, kStatusNone, false, "kept"},
                                                         {2, kStatusNone, false, "changed"}}));
  // The archive bit is cleared in the copy; being in this table already says what the bit said.
  EXPECT_EQ(Rows(engine->ArchiveTable()), (std::vector<Row>{{4, kStatusNone, false, "old"}}));
  // Deleted records leave the handheld.
  EXPECT_EQ(HandheldDb().records.size(), 3u);
  EXPECT_EQ(Count(kCmdPurgeDeleted), 1);
}

TEST_F(ModesTest, ARecordThatDoesNotConvertStopsTheCopy) {
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "first"));
  // No due date, priority 1 and a description without its closing NUL, which cannot be unpacked.
  AddHandheldItem(2, kClean, 0, Bytes{0xFF, 0xFF, 1, 'n', 'o', ' ', 'e', 'n', 'd'});
  AddHandheldItem(3, kClean, 0, ToDoBody(0xFFFF, 1, "third"));
  auto engine = Opened(SYNC_HANDHELD_OVERWRITES);

  EXPECT_EQ(engine->CopyHandheldToDesktop(), kUnpackRecordFailed);
  // The row copied before the failure stays in the table, and the third record is not reached.
  EXPECT_EQ(Rows(engine->MainTable()), (std::vector<Row>{{1, kStatusNone, false, "first"}}));
  // After a failed copy the purge is left out, so deleted records are not removed from a handheld
  // that was not read to its end.
  EXPECT_EQ(Count(kCmdPurgeDeleted), 0);
}

TEST_F(ModesTest, AnItemBefore1970IsKeptAndTheCopyGoesOn) {
  // The desktop's due date counts seconds from 1970, and a day in May 1969 lies before that start.
  AddHandheldItem(1, kClean, 0, ToDoBody(DateWord(1969, 5, 1), 1, "early"));
  AddHandheldItem(2, kClean, 0, ToDoBody(0xFFFF, 1, "later"));
  EXPECT_EQ(Run(SYNC_HANDHELD_OVERWRITES), 0);
  const std::vector<Item> items = Desktop();
  ASSERT_EQ(items.size(), 2u);
  struct tm local {};
  localtime_r(&items[0].due, &local);
  // The date is moved into 1970 and logged as moved, while the run still succeeds and the next
  // record follows.
  EXPECT_EQ(local.tm_year + 1900, 1970);
  const std::vector<int32_t> activities = LogActivities();
  EXPECT_NE(std::find(activities.begin(), activities.end(), kLogDateMoved), activities.end());
}

TEST_F(ModesTest, DesktopToHandheldReplacesTheHandheldRecords) {
  AddHandheldItem(0x50, kClean, 0, ToDoBody(0xFFFF, 1, "gone"));
  AddHandheldItem(0x51, kChanged, 0, ToDoBody(0xFFFF, 1, "gone too"));
  // One row for each kind: unchanged, modified and added rows are sent, the deleted one is
  // dropped, and the one to archive goes to the archive table instead of the handheld. The added
  // row still has id 0.
  WriteDesktop({ItemOf(1, kStatusNone, false, "same"), ItemOf(2, kStatusModified, false, "edit"),
                ItemOf(3, kStatusDeleted, false, "dropped"),
                ItemOf(4, kStatusNone, true, "to archive"), ItemOf(0, kStatusAdded, false, "new")});
  auto engine = Opened(SYNC_DESKTOP_OVERWRITES);

  EXPECT_EQ(engine->CopyDesktopToHandheld(), 0);
  std::vector<std::string> texts;
  for (const handheld::Record& r : HandheldDb().records) {
    // The text starts after two bytes of date and one of priority.
    texts.emplace_back(reinterpret_cast<const char*>(r.data.data() + 3));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"same", "edit", "new"}));
  // The desktop rows carry the ids the handheld gave them.
  const std::vector<Row> rows = Rows(engine->MainTable());
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows and handheld records are in the same order, so they can be matched by index. This also
    // shows that the row which began with id 0 has been given a real one.
    EXPECT_EQ(rows[i].id, HandheldDb().records[i].id);
    EXPECT_EQ(rows[i].status, kStatusNone);
  }
  EXPECT_EQ(Rows(engine->ArchiveTable()),
            (std::vector<Row>{{4, kStatusNone, false, "to archive"}}));
}

TEST_F(ModesTest, AFastSyncHandsOnlyTheChangedRecordsToTheReconciliation) {
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "a"));
  AddHandheldItem(2, kChanged, 0, ToDoBody(0xFFFF, 1, "b"));
  AddHandheldItem(3, kDeletedRecord, 0, {});
  WriteDesktop({ItemOf(1), ItemOf(2), ItemOf(3)});
  auto engine = Opened(SYNC_FAST);
  EXPECT_EQ(engine->FastSync(), 0);
  // Records 2 and 3 are handed over, the deleted one included; the clean record 1 is not.
  EXPECT_EQ(engine->syncRecordCalls, 2);
  EXPECT_EQ(engine->desktopPasses, 1);
  // Changed records are not fetched with the plain read command, which would also bring the clean
  // ones.
  EXPECT_EQ(Count(kCmdReadRecord), 0);
}

TEST_F(ModesTest, ASlowSyncReadsEveryRecordAfterMarkingTheUnchangedRowsPending) {
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "a"));
  AddHandheldItem(2, kChanged, 0, ToDoBody(0xFFFF, 1, "b"));
  AddHandheldItem(3, kDeletedRecord, 0, {});
  // Rows 1 and 9 are unchanged, 7 is modified and 8 is to be archived; only the first two may be
  // marked pending.
  WriteDesktop({ItemOf(1), ItemOf(7, kStatusModified), ItemOf(8, kStatusNone, true), ItemOf(9)});
  WriteDesktop({ItemOf(1), ItemOf(9)}, {}, BackupPath());
  auto engine = Opened(SYNC_SLOW);
  std::vector<int32_t> statuses;
  // -1 means that nothing has been noted yet. The callback runs for each record but stores the
  // state only the first time, since reconciling may change the rows afterwards.
  int32_t backupRows = -1;
  engine->onSyncRecord = [&] {
    if (backupRows >= 0) return;
    backupRows = engine->BackupTable()->GetRecordCount();
    for (const Row& row : Rows(engine->MainTable())) statuses.push_back(row.status);
  };

  EXPECT_EQ(engine->SlowSync(), 0);
  // Unlike in a fast sync, the clean record 1 is handed over too.
  EXPECT_EQ(engine->syncRecordCalls, 3);
  EXPECT_EQ(engine->desktopPasses, 1);
  EXPECT_EQ(Count(kCmdReadNextModified), 0);
  // Archived rows are passed over; the backup copy is loaded first.
  EXPECT_EQ(statuses,
            (std::vector<int32_t>{kStatusPending, kStatusModified, kStatusNone, kStatusPending}));
  // Both rows of the backup file were already loaded when the first record was reconciled.
  EXPECT_EQ(backupRows, 2);
}

// Every mode that reads handheld records gives each read the whole buffer,
// with nothing of the previous record left in it.
class BufferTest : public ModesTest, public ::testing::WithParamInterface<SyncType> {};

TEST_P(BufferTest, EachRecordArrivesInAClearedBufferOfTheRecordSize) {
  // The longest record comes first, so anything it left in the buffer would show behind the short
  // one that follows.
  AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, std::string(300, 'x'), "a long note"));
  AddHandheldItem(2, kChanged, 0, ToDoBody(0xFFFF, 1, "short"));
  AddHandheldItem(3, kChanged, 0, ToDoBody(0xFFFF, 1, std::string(200, 'y')));
  WriteDesktop({});
  // Set in the callback that prepares the engine and used in the later one that still receives it,
  // not after Run has returned.
  SpyAdaptor* spy = nullptr;
  EXPECT_EQ(Run(
                GetParam(), [&](TestEngine& e) { spy = &e.UseSpyAdaptor(); },
                [&](TestEngine&) {
                  ASSERT_NE(spy, nullptr);
                  // Three reads, each offered the full record size and not the length of the
                  // record before it.
                  EXPECT_EQ(spy->bufferSizes, std::vector<uint16_t>(3, kToDoRecordBuffer));
                  EXPECT_EQ(spy->cleanTails, std::vector<bool>(3, true));
                }),
            0);
  EXPECT_EQ(Desktop().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Reads, BufferTest,
                         ::testing::Values(SYNC_FAST, SYNC_SLOW, SYNC_HANDHELD_OVERWRITES));

// OpenRemoteDatabase is deliberately not called here, and without it the engine has no scratch
// table to read records into.
TEST_F(ModesTest, WithoutAScratchTableNoModeReads) {
  WriteDesktop({});
  info.syncType = SYNC_FAST;
  TestEngine engine(&info);
  ASSERT_EQ(engine.OpenDesktopTables(), 0);
  EXPECT_EQ(engine.CopyHandheldToDesktop(), kNoScratchTable);
  EXPECT_EQ(engine.FastSync(), kNoScratchTable);
  EXPECT_EQ(engine.SlowSync(), kNoScratchTable);
  // The missing table is noticed before any read command is sent to the handheld.
  EXPECT_EQ(Count(kCmdReadRecord) + Count(kCmdReadNextModified), 0);
}

TEST_F(ModesTest, AddCleanRecordClearsStatusAndArchiveBitOfTheCopy) {
  WriteDesktop({ItemOf(5, kStatusModified, true, "x")});
  auto engine = Opened(SYNC_FAST);
  CToDoRecord record(*engine->MainTable(), 0);
  CBaseIterator it(*engine->MainTable());
  ASSERT_EQ(it.FindFirst(record, 0), 0);
  EXPECT_EQ(engine->AddCleanRecord(record, *engine->ArchiveTable()), 0);
  // The id and the text are carried over; only the status and the archive bit differ from the
  // source row.
  EXPECT_EQ(Rows(engine->ArchiveTable()), (std::vector<Row>{{5, kStatusNone, false, "x"}}));
}

TEST_F(ModesTest, ATextCutOnTheWayInIsTakenFromTheAdaptor) {
  // Every line feed becomes two characters: more than the conversion room.
  AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, std::string(4400, '\n')));
  // Starts as true, so the test also fails if the callback is never run.
  bool noticeLeft = true;
  EXPECT_EQ(Run(SYNC_HANDHELD_OVERWRITES, {},
                [&](TestEngine& e) { noticeLeft = e.Adaptor().TakeTextCut(); }),
            0);
  // The engine has already taken the adaptor's notice of the cut during the run, so a second
  // request finds none left over for a later record.
  EXPECT_FALSE(noticeLeft);
  ASSERT_EQ(Desktop().size(), 1u);
  // 4400 line feeds would become 8800 characters; the stored text must stay shorter than the
  // conversion buffer, which leaves room for the NUL.
  EXPECT_LT(Desktop()[0].description.size(), CRecordAdaptor::kConversionBufferSize);
}

}  // namespace
}  // namespace enginetest
