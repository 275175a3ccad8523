// The per-record decision against the desktop and its backup copy, and the
// desktop pass that carries the outcome to the simulated handheld.
//
// Hook calls are recorded by a test engine that overrides the hooks; log
// calls are checked through the captured log lines (their activities, and the
// record's description in the lines).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {
namespace {

// The to-do engine with tables made in memory and every hook call written down.
class ReconcileEngine : public CToDoEngine {
 public:
  // Makes the four tables directly, so that SyncRecord and SendDesktopChanges can be called
  // without Run() and without files. The checks are EXPECT because gtest's ASSERT macros return
  // from the function, which a constructor does not allow.
  explicit ReconcileEngine(const ConduitRunInfo* info) : CToDoEngine(nullptr, info, nullptr) {
    EXPECT_EQ(CreateTable(mainTable_), 0);
    EXPECT_EQ(CreateTable(archiveTable_), 0);
    EXPECT_EQ(CreateTable(backupTable_), 0);
    EXPECT_EQ(CreateTable(scratchTable_), 0);
    // The handheld's record is built in this table through a record opened with flag 0; with
    // tracking off, its setters leave the status as the test gave it.
    scratchTable_->SetChangeTracking(false);
  }

  // Needed before SendDesktopChanges, which talks to the open database; SyncRecord tests do
  // without it.
  void SetDatabaseHandle(uint8_t handle) { dbHandle_ = handle; }
  // Must be set before SyncRecord, because in a slow sync an unmarked handheld record is compared
  // with the backup and in a fast one its mark is taken as it is.
  void SetSyncType(SyncType type) { runInfo_.syncType = type; }

  int32_t CreateRecord(std::unique_ptr<CBaseRecord>& record, CBaseTable& table,
                       int16_t flag) override {
    // Fails for the main table alone, so archive and backup keep working and a test sees just the
    // failed add to the desktop.
    if (failCreate && &table == mainTable_.get()) return -1;
    return CToDoEngine::CreateRecord(record, table, flag);
  }

  // The hooks record the call and return success without calling the base class. Side 0 comes with
  // the handheld's record and side 1 with the desktop's, as in "changed hh 0" and "changed desk
  // 1".
  int32_t OnRecordChanged(CBaseRecord& r, int32_t side) override {
    calls.push_back("changed " + Text(r) + " " + std::to_string(side));
    return 0;
  }
  // The row number counts from 0: with one other row in the table, a newly added record is
  // reported as "added hh 1".
  int32_t OnDesktopRowAdded(CBaseRecord& r, int32_t row) override {
    calls.push_back("added " + Text(r) + " " + std::to_string(row));
    return 0;
  }
  int32_t OnDesktopRowModified(CBaseRecord& r, int32_t row) override {
    calls.push_back("modified " + Text(r) + " " + std::to_string(row));
    return 0;
  }
  // Called after a new record has gone over, so a refused or lost write leaves no "sent" entry.
  int32_t OnRecordSentToHandheld(CBaseRecord& r, int32_t row) override {
    calls.push_back("sent " + Text(r) + " " + std::to_string(row));
    return 0;
  }

  static std::string Text(CBaseRecord& r) {
    std::string text;
    // The cast holds because the tables here are made by the to-do engine and their records are
    // to-do records.
    static_cast<CToDoRecord&>(r).GetDescription(text);
    return text;
  }

  // Set this only once the rows are in place and just before the call under test.
  bool failCreate = false;
  std::vector<std::string> calls;
};

// One row of a table, as the tests set it and read it back.
struct Row {
  uint32_t id = 0;
  int32_t status = kStatusNone;
  bool archived = false;
  std::string text;
  // Compares id, status, archive flag and text. Due date, priority and note are outside the
  // comparison, so a test that cares about them must check them itself.
  bool operator==(const Row&) const = default;
};

// Appends a row and leaves `record` standing on it, so the caller can go on using or changing that
// row.
void Put(CBaseTable& table, const Row& row, CToDoRecord& record) {
  ASSERT_EQ(table.AppendBlankRecord(record), 0);
  record.SetRecordId(row.id);
  record.SetDescription(row.text);
  // The due date and priority are the same for every row, which leaves the text to decide whether
  // two records are equal.
  record.SetDueDate(maxDate);
  record.SetPriority(1);
  record.SetArchiveBit(row.archived);
  // The status comes last so that it overwrites whatever mark the setters above leave on a tracked
  // record.
  record.SetStatus(row.status);
}

void Put(CBaseTable& table, const Row& row) {
  // Flag 1 opens the record untracked; this form is for rows the test does not touch again.
  CToDoRecord record(table, 1);
  Put(table, row, record);
}

// The rows in row order.
std::vector<Row> Rows(CBaseTable& table) {
  std::vector<Row> rows;
  CToDoRecord r(table, 1);
  CBaseIterator it(table);
  for (int32_t rc = it.FindFirst(r, 0); rc == 0; rc = it.FindNext(r, 0)) {
    Row row;
    r.GetRecordId(row.id);
    r.GetStatus(row.status);
    row.archived = r.IsArchived();
    row.text = ReconcileEngine::Text(r);
    rows.push_back(row);
  }
  return rows;
}

// For checks where the row order does not matter, since SyncRecord may sort the table. Id 0 comes
// first, so a desktop version turned into a new record stands before rows 5 and 20.
std::vector<Row> SortedRows(CBaseTable& table) {
  std::vector<Row> rows = Rows(table);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.id, a.text) < std::tie(b.id, b.text);
  });
  return rows;
}

// gtest finds this by argument lookup, so it must stay in the namespace of Row; failed comparisons
// then print readable rows.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.id << ", status " << r.status << (r.archived ? ", archived" : "") << ", \""
      << r.text << "\"}";
}

// Adds readers for the captured log to the session fixture; the decision tests use it directly and
// the desktop pass tests through a derived fixture.
class ReconcileTest : public EngineTest {
 protected:
  // The activities of the lines that open a message (not headers or continuations).
  std::vector<int32_t> Messages() const {
    std::vector<int32_t> out;
    for (const tdlog::Line& l : log)
      if (l.activity >= 0) out.push_back(l.activity);
    return out;
  }
  // The record's description, as the to-do conduit writes it, is in the log.
  bool LogMentions(const std::string& text) const {
    // The padding before the text and the ", Due:" after it pin down the whole description:
    // "there" does not match a line about "not there".
    const std::string described = "       " + text + ", Due:";
    for (const tdlog::Line& l : log)
      if (l.text.find(described) != std::string::npos) return true;
    return false;
  }
};

// --- SyncRecord ----------------------------------------------------------------

constexpr uint32_t kId = 20;
// Being smaller than 20, it moves D from row 0 to row 1 when the table is sorted by id, hence the
// 1 in "modified hh 1".
constexpr uint32_t kOtherId = 5;  // a desktop row sorted before D
// Appears unchanged in every expected table, which shows that a decision about record 20 leaves
// its neighbour alone.
const Row kOther{kOtherId, kStatusNone, false, "other"};

// What the backup holds for record 20: no row, a row with H's own text, or a row with the text
// "older".
enum class Backup { kAbsent, kSameAsH, kDifferent };

struct SyncCase {
  const char* name;
  SyncType type;
  Row h;                 // id is kId
  // Empty means the desktop has no row for this id.
  std::optional<Row> d;  // appended before kOther, so that a sort is needed
  Backup backup;
  // In a live conflict the handheld's version ends with no status. When it was archived there it
  // ends as modified, so the desktop pass will write it back to the handheld as a live record.
  std::vector<Row> mainAfter;  // sorted by id, then text
  // Texts only; the loop that reads the archive also checks that each row there has no status and
  // no archive flag.
  std::vector<std::string> archiveAfter;
  // The order counts. An unmarked record that the backup comparison turns into a changed one gets
  // an extra "changed hh 0": two before "modified hh 1" in a slow sync, against one when the
  // handheld had marked it.
  std::vector<std::string> calls;
  std::vector<int32_t> messages;  // activities of the log messages
  // Empty when the case logs nothing; the text is then not looked for.
  std::string mentioned;          // a description the log must hold
};

// The default texts "hh" and "desk" differ, so two changed records conflict unless a case gives
// both the text "same".
Row H(int32_t status, const std::string& text = "hh", bool archived = false) {
  return Row{kId, status, archived, text};
}
Row D(int32_t status, const std::string& text = "desk", bool archived = false) {
  return Row{kId, status, archived, text};
}
// How the desktop's version survives a conflict: id 0 and status added make the pass send it as a
// new record, and the archive flag is cleared even when D had it.
const Row kDeskAsNew{0, kStatusAdded, false, "desk"};
constexpr std::nullopt_t kNoDesktop = std::nullopt;
// Pending and deleted both take a row off the desktop, but only deleted sends a command. A row
// whose record the handheld has already removed therefore ends as kPend, and an archived one still
// live there as kDel.
constexpr int32_t kNone = kStatusNone, kAdded = kStatusAdded, kMod = kStatusModified,
                  kDel = kStatusDeleted, kPend = kStatusPending;
constexpr bool kArch = true;
constexpr Backup kNoBackup = Backup::kAbsent, kSame = Backup::kSameAsH, kOlder = Backup::kDifferent;

// Each case: name, sync type, H, D, backup; then the main table afterwards,
// the archive table, the hook calls, the log messages and whose description
// they name.
// clang-format off
const SyncCase kSyncCases[] = {
    // Archived on the handheld.
    {"archived, no desktop row", SYNC_FAST, H(kNone, "hh", kArch), kNoDesktop, kNoBackup,
     {kOther}, {"hh"}, {}, {}, ""},
    {"archived, desktop unchanged", SYNC_FAST, H(kNone, "hh", kArch), D(kNone, "desk", kArch), kNoBackup,
     {kOther, D(kPend)}, {"hh"}, {}, {}, ""},
    {"archived and changed, desktop changed alike", SYNC_FAST, H(kMod, "same", kArch), D(kMod, "same"), kNoBackup,
     {kOther, D(kPend, "same")}, {"same"}, {}, {}, ""},
    {"archived and changed, desktop changed otherwise", SYNC_FAST, H(kMod, "hh", kArch), D(kMod, "desk", kArch), kNoBackup,
     {kDeskAsNew, kOther, H(kMod)}, {}, {"changed hh 0"}, {kLogBothChangedNoArchive}, "hh"},
    {"archived, desktop changed (fast)", SYNC_FAST, H(kNone, "hh", kArch), D(kMod), kNoBackup,
     {kOther, D(kMod)}, {}, {"changed desk 1"}, {kLogChangedDeleted}, "desk"},
    {"archived, desktop added (fast)", SYNC_FAST, H(kNone, "hh", kArch), D(kAdded), kNoBackup,
     {kOther, D(kAdded)}, {}, {"changed desk 1"}, {kLogChangedDeleted}, "desk"},
    {"archived, desktop changed, slow, equal to backup", SYNC_SLOW, H(kNone, "hh", kArch), D(kMod), kSame,
     {kOther, D(kMod)}, {}, {"changed desk 1"}, {kLogChangedDeleted}, "desk"},
    {"archived, desktop changed, slow, backup differs", SYNC_SLOW, H(kNone, "hh", kArch), D(kMod), kOlder,
     {kDeskAsNew, kOther, H(kMod)}, {}, {"changed hh 0", "changed hh 0"}, {kLogBothChangedNoArchive}, "hh"},
    {"archived, desktop changed alike, slow, no backup", SYNC_SLOW, H(kNone, "same", kArch), D(kMod, "same"), kNoBackup,
     {kOther, D(kPend, "same")}, {"same"}, {"changed same 0"}, {}, ""},

    // Deleted on the handheld.
    {"deleted, no desktop row", SYNC_FAST, H(kDel), kNoDesktop, kNoBackup,
     {kOther}, {}, {}, {}, ""},
    {"deleted, desktop archived", SYNC_FAST, H(kDel), D(kNone, "desk", kArch), kNoBackup,
     {kOther, D(kPend)}, {"desk"}, {}, {}, ""},
    {"deleted, desktop changed", SYNC_FAST, H(kDel), D(kMod), kNoBackup,
     {kOther, D(kMod)}, {}, {"changed desk 1"}, {kLogChangedDeleted}, "desk"},
    {"deleted, desktop added", SYNC_FAST, H(kDel), D(kAdded), kNoBackup,
     {kOther, D(kAdded)}, {}, {"changed desk 1"}, {kLogChangedDeleted}, "desk"},
    {"deleted, desktop unchanged", SYNC_FAST, H(kDel), D(kNone), kNoBackup,
     {kOther, D(kPend)}, {}, {}, {}, ""},
    {"deleted, desktop pending (slow)", SYNC_SLOW, H(kDel), D(kPend), kSame,
     {kOther, D(kPend)}, {}, {}, {}, ""},
    {"deleted, desktop deleted", SYNC_FAST, H(kDel), D(kDel), kNoBackup,
     {kOther, D(kPend)}, {}, {}, {}, ""},

    // Live on the handheld, no desktop row.
    {"changed, no desktop row", SYNC_FAST, H(kMod), kNoDesktop, kNoBackup,
     {kOther, H(kNone)}, {}, {"changed hh 0", "added hh 1"}, {}, ""},
    {"unchanged, no desktop row (slow)", SYNC_SLOW, H(kNone), kNoDesktop, kSame,
     {kOther, H(kNone)}, {}, {"changed hh 0", "added hh 1"}, {}, ""},

    // Changed on the handheld, desktop not changed: the handheld's version wins.
    {"changed, desktop unchanged", SYNC_FAST, H(kMod), D(kNone), kNoBackup,
     {kOther, H(kNone)}, {}, {"changed hh 0", "modified hh 1"}, {}, ""},
    {"changed, desktop pending (slow)", SYNC_SLOW, H(kMod), D(kPend), kOlder,
     {kOther, H(kNone)}, {}, {"changed hh 0", "modified hh 1"}, {}, ""},
    {"changed, desktop deleted", SYNC_FAST, H(kMod), D(kDel), kNoBackup,
     {kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "modified hh 1"}, {kLogChangedDeleted}, "hh"},
    {"changed, desktop archived", SYNC_FAST, H(kMod), D(kNone, "desk", kArch), kNoBackup,
     {kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "modified hh 1"}, {kLogChangedDeleted}, "hh"},
    {"unchanged, slow, backup differs: taken as changed", SYNC_SLOW, H(kNone), D(kPend), kOlder,
     {kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "modified hh 1"}, {}, ""},
    {"unchanged, slow, no backup: taken as changed", SYNC_SLOW, H(kNone), D(kPend), kNoBackup,
     {kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "modified hh 1"}, {}, ""},

    // Changed on both sides.
    {"both changed alike, desktop archived", SYNC_FAST, H(kMod, "same"), D(kMod, "same", kArch), kNoBackup,
     {kOther, D(kDel, "same")}, {"same"}, {"changed same 0"}, {}, ""},
    {"both changed alike, desktop deleted too", SYNC_FAST, H(kMod, "same"), D(kMod | kDel, "same"), kNoBackup,
     {kOther, D(kMod | kDel, "same")}, {}, {"changed same 0"}, {}, ""},
    {"both changed alike", SYNC_FAST, H(kMod, "same"), D(kMod, "same"), kNoBackup,
     {kOther, D(kNone, "same")}, {}, {"changed same 0", "changed same 1"}, {}, ""},
    {"both changed otherwise", SYNC_FAST, H(kMod), D(kMod, "desk", kArch), kNoBackup,
     {kDeskAsNew, kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "added hh 2"}, {kLogBothChanged}, "hh"},
    {"changed, desktop added otherwise", SYNC_FAST, H(kMod), D(kAdded), kNoBackup,
     {kDeskAsNew, kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "added hh 2"}, {kLogBothChanged}, "hh"},
    {"unchanged, slow, backup differs, desktop changed otherwise", SYNC_SLOW, H(kNone), D(kMod), kOlder,
     {kDeskAsNew, kOther, H(kNone)}, {}, {"changed hh 0", "changed hh 0", "changed hh 0", "added hh 2"}, {kLogBothChanged}, "hh"},

    // Unchanged on the handheld.
    {"unchanged, desktop archived", SYNC_SLOW, H(kNone), D(kNone, "desk", kArch), kSame,
     {kOther, D(kDel)}, {"desk"}, {}, {}, ""},
    {"unchanged, desktop pending", SYNC_SLOW, H(kNone), D(kPend), kSame,
     {kOther, D(kNone)}, {}, {}, {}, ""},
    {"unchanged, desktop unchanged", SYNC_SLOW, H(kNone), D(kNone), kSame,
     {kOther, D(kNone)}, {}, {}, {}, ""},
    {"unchanged, desktop changed", SYNC_SLOW, H(kNone), D(kMod), kSame,
     {kOther, D(kMod)}, {}, {}, {}, ""},
    {"unchanged, desktop deleted", SYNC_SLOW, H(kNone), D(kDel), kSame,
     {kOther, D(kDel)}, {}, {}, {}, ""},
};
// clang-format on

TEST_F(ReconcileTest, SyncRecordDecidesEveryCase) {
  for (const SyncCase& c : kSyncCases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // A new engine for each case gives empty tables and an empty call list; the log belongs to the
    // fixture and has to be cleared by hand.
    ReconcileEngine engine(&info);
    engine.SetSyncType(c.type);
    CBaseTable& main = *engine.MainTable();
    // D goes in before the row with the smaller id, so the lookup succeeds only if the table is
    // put in order first.
    if (c.d) Put(main, *c.d);
    Put(main, kOther);
    if (c.backup != Backup::kAbsent)
      Put(*engine.BackupTable(),
          Row{kId, kStatusNone, false, c.backup == Backup::kSameAsH ? c.h.text : "older"});
    // Added after record 20, so the backup is out of order as well.
    Put(*engine.BackupTable(), Row{kOtherId, kStatusNone, false, "other"});

    // The records d and b are only opened on their tables; SyncRecord itself places them on the
    // rows that match the id in h.
    CToDoRecord h(*engine.ScratchTable(), 0), d(main, 0), b(*engine.BackupTable(), 0);
    // This form of Put leaves h on its scratch row, ready to be passed in as the record read from
    // the handheld.
    Put(*engine.ScratchTable(), c.h, h);

    EXPECT_EQ(engine.SyncRecord(h, d, b), 0);
    EXPECT_EQ(SortedRows(main), c.mainAfter);
    std::vector<std::string> archived;
    for (const Row& r : Rows(*engine.ArchiveTable())) {
      EXPECT_EQ(r.status, kStatusNone);
      EXPECT_FALSE(r.archived);
      archived.push_back(r.text);
    }
    EXPECT_EQ(archived, c.archiveAfter);
    EXPECT_EQ(engine.calls, c.calls);
    EXPECT_EQ(Messages(), c.messages);
    if (!c.mentioned.empty()) {
      EXPECT_TRUE(LogMentions(c.mentioned));
    }
  }
}

TEST_F(ReconcileTest, SyncRecordFindsRowsByIdInTablesThatWereOutOfOrder) {
  ReconcileEngine engine(&info);
  engine.SetSyncType(SYNC_SLOW);
  CBaseTable& main = *engine.MainTable();
  // Both tables are filled in one shuffled order and queried in another, so neither a lucky
  // position nor a leftover one from the previous lookup can pass for a search.
  for (uint32_t id : {70u, 10u, 40u, 30u, 60u, 20u, 50u}) {
    Put(main, Row{id, kStatusPending, false, "v" + std::to_string(id)});
    Put(*engine.BackupTable(), Row{id, kStatusNone, false, "v" + std::to_string(id)});
  }
  CToDoRecord h(*engine.ScratchTable(), 0), d(main, 0), b(*engine.BackupTable(), 0);
  // One scratch row serves all seven lookups; the loop overwrites its id, text and status each
  // time.
  Put(*engine.ScratchTable(), Row{}, h);
  for (uint32_t id : {10u, 70u, 40u, 20u, 60u, 30u, 50u}) {
    h.SetRecordId(id);
    h.SetDescription("v" + std::to_string(id));
    h.SetStatus(kStatusNone);
    ASSERT_EQ(engine.SyncRecord(h, d, b), 0) << id;
  }
  // Every row was found as unchanged on both sides: none is left pending, and
  // nothing was added.
  for (const Row& r : Rows(main)) EXPECT_EQ(r.status, kStatusNone) << r.id;
  // A miss in the main table would add an eighth row. A miss in the backup would make the record
  // count as changed and leave a hook call.
  EXPECT_EQ(main.GetRecordCount(), 7);
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(ReconcileTest, AFailedAddToTheDesktopIsLoggedAndReturned) {
  struct AddCase {
    const char* name;
    Row h;
    Row d;
    // When false, the main table starts empty and `d` is ignored.
    bool haveDesktop;
    std::vector<std::string> calls;
    std::vector<int32_t> messages;
  };
  // In both conflict cases the failed copy is logged before the conflict itself, and the conflict
  // message still appears although the add did not succeed.
  const AddCase cases[] = {
      {"new handheld row", H(kMod), {}, false, {"changed hh 0"}, {kLogCopyToDesktopFailed}},
      {"both changed otherwise",
       H(kMod),
       D(kMod),
       true,
       {"changed hh 0", "changed hh 0"},
       {kLogCopyToDesktopFailed, kLogBothChanged}},
      {"both changed, handheld archived",
       H(kMod, "hh", true),
       D(kMod),
       true,
       {"changed hh 0"},
       {kLogCopyToDesktopFailed, kLogBothChangedNoArchive}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    ReconcileEngine engine(&info);
    if (c.haveDesktop) Put(*engine.MainTable(), c.d);
    CToDoRecord h(*engine.ScratchTable(), 0), d(*engine.MainTable(), 0),
        b(*engine.BackupTable(), 0);
    Put(*engine.ScratchTable(), c.h, h);
    // Switched on after the rows are in place; from here the engine cannot make a record for the
    // main table.
    engine.failCreate = true;
    // The hook's own -1 is not passed on: the caller gets the code for a failed add.
    EXPECT_EQ(engine.SyncRecord(h, d, b), kAddToTableFailed);
    EXPECT_EQ(engine.calls, c.calls);  // no row-added hook for a row that is not there
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_TRUE(LogMentions("hh"));
    // The desktop's row stays in a conflict, so a failed add loses nothing from the desktop table.
    EXPECT_EQ(engine.MainTable()->GetRecordCount(), c.haveDesktop ? 1 : 0);
  }
}

// --- SendDesktopChanges against the simulated handheld ------------------------

class DesktopPassTest : public ReconcileTest {
 protected:
  void SetUp() override {
    // The order matters: the base opens the session, the database must exist before it can be
    // opened, and the engine needs the resulting handle.
    ReconcileTest::SetUp();
    HandheldDb();
    engine = std::make_unique<ReconcileEngine>(&info);
    uint8_t handle = 0;
    ASSERT_EQ(SyncOpenDB(kToDoDbName, 0, &handle, 0xE0), 0);
    engine->SetDatabaseHandle(handle);
  }
  void TearDown() override {
    // The engine goes first, while the session and the run record it was built on still exist.
    engine.reset();
    ReconcileTest::TearDown();
  }

  // Runs the pass from desktop to handheld alone, over the statuses the test has set, with no
  // SyncRecord before it.
  int32_t Pass() {
    CToDoRecord r(*engine->MainTable(), 0);
    return engine->SendDesktopChanges(r);
  }
  handheld::Record* OnHandheld(uint32_t id) { return HandheldDb().FindRecord(id); }
  // The n-th command from now (1: the next one).
  uint32_t Command(uint32_t n) const { return layer.CommandsReceived() + n; }

  std::unique_ptr<ReconcileEngine> engine;
};

TEST_F(DesktopPassTest, CarriesEveryStatusOutOnTheHandheld) {
  for (uint32_t id : {101u, 102u, 103u, 104u, 105u})
    AddHandheldItem(id, 0, 0, ToDoBody(0xFFFF, 1, "old " + std::to_string(id)));
  // No desktop row refers to 106, so its disappearance can come only from the purge.
  AddHandheldItem(106, handheld::kAttrDeleted, 0, ToDoBody(0xFFFF, 1, "gone"));
  CBaseTable& main = *engine->MainTable();
  // The rows go in with ids and statuses mixed, because the pass has to put them in its own
  // working order.
  Put(main, Row{105, kStatusNone, false, "kept"});
  Put(main, Row{104, kStatusModified, false, "changed"});
  Put(main, Row{0, kStatusAdded, false, "new"});
  Put(main, Row{103, kStatusPending, false, "pending"});
  Put(main, Row{102, kStatusDeleted, false, "deleted"});
  // With id 0 the handheld has never had this record, so the row just leaves the table. A delete
  // sent for it would be refused and logged, and the test expects no message.
  Put(main, Row{0, kStatusDeleted, false, "never sent"});
  Put(main, Row{101, kStatusNone, true, "archived"});
  // The archive flag outweighs the modified status: the row goes to the archive and is not written
  // to the handheld.
  Put(main, Row{0, kStatusModified, true, "archived new"});

  ASSERT_EQ(Pass(), 0);

  EXPECT_EQ(OnHandheld(101), nullptr);
  EXPECT_EQ(OnHandheld(102), nullptr);
  ASSERT_NE(OnHandheld(103), nullptr);  // pending: no handheld call
  EXPECT_EQ(OnHandheld(103)->data, ToDoBody(0xFFFF, 1, "old 103"));
  EXPECT_EQ(OnHandheld(106), nullptr);  // the deleted records were purged
  ASSERT_NE(OnHandheld(104), nullptr);
  EXPECT_EQ(OnHandheld(104)->data, ToDoBody(0xFFFF, 1, "changed"));
  EXPECT_EQ(OnHandheld(104)->attributes, 0);  // written as clean
  EXPECT_EQ(OnHandheld(105)->data, ToDoBody(0xFFFF, 1, "old 105"));

  // The new record went over and took the id the handheld gave it.
  const std::vector<Row> left = Rows(main);
  // Of the eight rows, 0 to 4 have left. Row 5 was the changed one, 6 the new one and 7 the
  // untouched one, which is the order they are read back in.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].text, "changed");
  EXPECT_EQ(left[0].status, kStatusNone);
  EXPECT_EQ(left[1].text, "new");
  EXPECT_EQ(left[1].status, kStatusNone);
  EXPECT_EQ(left[2], (Row{105, kStatusNone, false, "kept"}));
  ASSERT_NE(left[1].id, 0u);
  ASSERT_NE(OnHandheld(left[1].id), nullptr);
  EXPECT_EQ(OnHandheld(left[1].id)->data, ToDoBody(0xFFFF, 1, "new"));
  // These are 103, 104, 105 and the new record.
  EXPECT_EQ(HandheldDb().records.size(), 4u);

  std::vector<std::string> archived;
  for (const Row& r : Rows(*engine->ArchiveTable())) archived.push_back(r.text);
  EXPECT_EQ(archived, (std::vector<std::string>{"archived", "archived new"}));
  // Rows 0 to 4 were the archived, deleted and pending ones.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"changed changed 1", "sent new 6"}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DesktopPassTest, ADeleteTheHandheldRefusesIsLoggedAndThePassGoesOn) {
  AddHandheldItem(202, 0, 0, ToDoBody(0xFFFF, 1, "there"));
  CBaseTable& main = *engine->MainTable();
  // A refusal is not a lost link: it is logged, the row leaves the desktop all the same, and the
  // pass still returns 0.
  Put(main, Row{201, kStatusDeleted, false, "not there"});  // the handheld has no 201
  Put(main, Row{202, kStatusDeleted, false, "there"});
  Put(main, Row{0, kStatusAdded, false, "new"});

  ASSERT_EQ(Pass(), 0);

  EXPECT_EQ(Messages(), (std::vector<int32_t>{kLogDeleteOnHandheldFailed}));
  EXPECT_TRUE(LogMentions("not there"));
  EXPECT_EQ(OnHandheld(202), nullptr);  // the next delete still went out
  ASSERT_EQ(HandheldDb().records.size(), 1u);
  EXPECT_EQ(HandheldDb().records[0].data, ToDoBody(0xFFFF, 1, "new"));
  EXPECT_EQ(Rows(main).size(), 1u);
}

TEST_F(DesktopPassTest, AFullHandheldSkipsAChangedRecordButEndsAtAnAddedOne) {
  for (uint32_t id : {301u, 302u}) AddHandheldItem(id, 0, 0, ToDoBody(0xFFFF, 1, "old"));
  CBaseTable& main = *engine->MainTable();
  Put(main, Row{301, kStatusModified, false, "first"});
  Put(main, Row{302, kStatusModified, false, "second"});
  Put(main, Row{0, kStatusAdded, false, "new one"});
  Put(main, Row{0, kStatusAdded, false, "new two"});
  // Commands: purge, write 301, write 302, write the first new one.
  const uint32_t start = layer.CommandsReceived();
  // Both faults are counted from the same point, since no command goes out between them: the 2nd
  // is the write of 301 and the 4th that of "new one".
  layer.AddFault(handheld::Fault::Error(Command(2), handheld::kErrNoSpace));
  layer.AddFault(handheld::Fault::Error(Command(4), handheld::kErrNoSpace));

  EXPECT_EQ(Pass(), SR_NO_SPACE);

  // The refused rows keep their marks, so the changes are not taken as delivered; 302 was accepted
  // in between and is settled.
  EXPECT_EQ(Rows(main), (std::vector<Row>{{301, kStatusModified, false, "first"},
                                          {302, kStatusNone, false, "second"},
                                          {0, kStatusAdded, false, "new one"},
                                          {0, kStatusAdded, false, "new two"}}));
  EXPECT_EQ(OnHandheld(301)->data, ToDoBody(0xFFFF, 1, "old"));
  EXPECT_EQ(OnHandheld(302)->data, ToDoBody(0xFFFF, 1, "second"));
  EXPECT_EQ(HandheldDb().records.size(), 2u);      // neither new one was written
  EXPECT_EQ(layer.CommandsReceived(), start + 4);  // nothing after the refused add
  EXPECT_EQ(Messages(),
            (std::vector<int32_t>{kLogChangeOnHandheldFailed, kLogCopyToHandheldFailed}));
  EXPECT_TRUE(LogMentions("first"));
  EXPECT_TRUE(LogMentions("new one"));
  EXPECT_FALSE(LogMentions("new two"));
  // The hook follows a successful write, so 301 has no entry.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"changed second 1"}));
}

TEST_F(DesktopPassTest, ATextCutToFitIsLoggedForItsRecordOnly) {
  CBaseTable& main = *engine->MainTable();
  // More text than the record buffer holds, so the body has to be shortened; the pass still counts
  // as a success.
  const std::string longText(6000, 'x');
  Put(main, Row{0, kStatusAdded, false, longText});
  Put(main, Row{0, kStatusAdded, false, "short"});

  ASSERT_EQ(Pass(), 0);

  ASSERT_EQ(HandheldDb().records.size(), 2u);
  const Bytes& cut = HandheldDb().records[0].data;
  EXPECT_LE(cut.size(), kToDoRecordBuffer);
  ASSERT_GT(cut.size(), 3u + 100u);
  // The date word for no date and the priority come through intact in front of the shortened text.
  EXPECT_EQ(Bytes(cut.begin(), cut.begin() + 3), (Bytes{0xFF, 0xFF, 1}));
  EXPECT_EQ(cut[3 + 100], 'x');
  EXPECT_EQ(HandheldDb().records[1].data, ToDoBody(0xFFFF, 1, "short"));
  EXPECT_EQ(Messages().size(), 1u);
  // The log shows just the first 20 characters of a long description: the search text allows no
  // further x before ", Due:".
  EXPECT_TRUE(LogMentions(std::string(20, 'x')));
  EXPECT_FALSE(LogMentions("short"));
}

TEST_F(DesktopPassTest, ARecordThatDoesNotPackKeepsItsStatusAndEndsThePass) {
  CBaseTable& main = *engine->MainTable();
  CToDoRecord late(main, 1);
  Put(main, Row{0, kStatusAdded, false, "too late"}, late);
  // The record still stands on the row Put made and is untracked, so moving the date leaves the
  // status as added.
  late.SetDueDate(maxDate + 8 * 365 * 86400);  // beyond the handheld's last date
  Put(main, Row{0, kStatusAdded, false, "next"});

  // Unlike a refused change, a record that cannot be packed stops the pass, so "next" is not tried
  // although nothing is wrong with it.
  EXPECT_EQ(Pass(), kPackRecordFailed);

  EXPECT_TRUE(HandheldDb().records.empty());
  EXPECT_EQ(Rows(main), (std::vector<Row>{{0, kStatusAdded, false, "too late"},
                                          {0, kStatusAdded, false, "next"}}));
  EXPECT_EQ(Messages(), (std::vector<int32_t>{kLogCopyToHandheldFailed}));
  EXPECT_TRUE(LogMentions("too late"));
}

// Rows 401 and 402 deleted, 403 changed, one new: the commands are delete
// 401, delete 402, purge, write 403, write the new one.
class LostLinkTest : public DesktopPassTest {
 protected:
  // Drops the link at the n-th command of the pass, then checks the rows left and the single
  // message logged. With n = 4 both deletes and the purge get through and the write of 403 is
  // lost.
  void LoseLinkAt(uint32_t n, const std::vector<Row>& after, int32_t message) {
    for (uint32_t id : {401u, 402u, 403u}) AddHandheldItem(id, 0, 0, ToDoBody(0xFFFF, 1, "old"));
    CBaseTable& main = *engine->MainTable();
    Put(main, Row{401, kStatusDeleted, false, "first"});
    Put(main, Row{402, kStatusDeleted, false, "second"});
    Put(main, Row{403, kStatusModified, false, "changed"});
    Put(main, Row{0, kStatusAdded, false, "new"});
    // Taken just before the pass, so that commands used to open the session and the database are
    // not counted.
    const uint32_t drop = Command(n);
    layer.AddFault(handheld::Fault::Drop(drop));

    const int32_t result = Pass();

    EXPECT_TRUE(IsCommsError(result)) << std::hex << result;
    EXPECT_EQ(layer.CommandsReceived(), drop);  // no call after the lost one
    EXPECT_EQ(Rows(main), after);               // deleted rows leave the desktop table in any case
    // Exactly one message: the records after the lost command are not tried, so they are not
    // reported as failures.
    EXPECT_EQ(Messages(), (std::vector<int32_t>{message}));
  }
};

TEST_F(LostLinkTest, OnADelete) {
  // The delete of 402 is never sent, yet both deleted rows are gone from the desktop table; the
  // changed and the new row keep their statuses.
  LoseLinkAt(1, {{403, kStatusModified, false, "changed"}, {0, kStatusAdded, false, "new"}},
             kLogDeleteOnHandheldFailed);
  EXPECT_TRUE(LogMentions("first"));
}

TEST_F(LostLinkTest, OnAChangedRecord) {
  // The write of 403 got no answer, so the row stays modified and is not taken as delivered.
  LoseLinkAt(4, {{403, kStatusModified, false, "changed"}, {0, kStatusAdded, false, "new"}},
             kLogChangeOnHandheldFailed);
}

TEST_F(LostLinkTest, OnANewRecord) {
  // By the fifth command 403 has been written and its status cleared; the new row still has id 0,
  // since no id came back for it.
  LoseLinkAt(5, {{403, kStatusNone, false, "changed"}, {0, kStatusAdded, false, "new"}},
             kLogCopyToHandheldFailed);
  // The changed record was reported before the link went; the new one has no "sent" entry.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"changed changed 1"}));
}

}  // namespace
}  // namespace enginetest
