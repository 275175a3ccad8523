// The record run: dispatch, the order of its steps, what each failure leaves
// behind on both sides, and the paths and result tests it relies on.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "conduits/framework/tests/engine_run_support.h"
#include "platform/files/read_file.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// Drops the result of the read and hands back whatever bytes arrived, so it suits comparing a file
// before and after a run, not telling why a read failed.
std::string FileBytes(const std::string& path) {
  std::string bytes;
  platform::ReadFile(path, 1 << 24, bytes);
  return bytes;
}

// Does not look at the attributes, so a record that is flagged deleted but still stored counts
// too. That lets a test see whether the purge took place. Being a set, it hides order and
// duplicates; tests that care about the count check the size as well.
std::set<uint32_t> HandheldIds(handheld::Database& db) {
  std::set<uint32_t> ids;
  for (const handheld::Record& r : db.records) ids.insert(r.id);
  return ids;
}

std::set<uint32_t> DesktopIds(const std::vector<Item>& items) {
  std::set<uint32_t> ids;
  for (const Item& item : items) ids.insert(item.id);
  return ids;
}

// Both ends are included: 1 and 12 give twelve items. The descriptions follow the same "item N"
// pattern that the tests write into the handheld records, so equal ids also carry equal text.
std::vector<Item> NumberedItems(uint32_t first, uint32_t last) {
  std::vector<Item> items;
  for (uint32_t id = first; id <= last; ++id) {
    Item item;
    item.id = id;
    item.description = "item " + std::to_string(id);
    items.push_back(item);
  }
  return items;
}

// --- Dispatch -------------------------------------------------------------------

TEST_F(RunTest, SyncTypesOutsideTheRecordRunAreDispatchedWithoutRegistering) {
  // 8 and -1 lie outside the known sync types and must give kUnknownSyncType. The install and
  // backup types give a plain -1, and doing nothing counts as success.
  const struct {
    int32_t type;
    int32_t result;
  } cases[] = {{SYNC_INSTALL, -1},         {SYNC_BACKUP, -1},     {SYNC_DO_NOTHING, 0},
               {SYNC_PROFILE_INSTALL, -1}, {8, kUnknownSyncType}, {-1, kUnknownSyncType}};
  for (const auto& c : cases) {
    // Starts at 0, so the 3 expected below can come only from the run itself. The lambda that
    // fetches it is called whatever the run returned.
    uint32_t rom = 0;
    EXPECT_EQ(
        Run(static_cast<SyncType>(c.type), {}, [&](TestEngine& e) { rom = e.RomMajorVersion(); }),
        c.result)
        << c.type;
    EXPECT_EQ(rom, 3u) << c.type;  // the system information was read first
  }
  // Nothing clears the command record inside the loop, so these counts cover all six runs
  // together.
  EXPECT_EQ(Count(kCmdRegister), 0);
  EXPECT_EQ(Count(kCmdOpenDb), 0);
}

TEST_F(RunTest, AFailingSystemInformationReadIsTheResultBeforeAnyDispatch) {
  // With the session closed no command can go out. The record is cleared next because the
  // fixture's own set-up may have left commands in it.
  SyncDeInit();  // the read now fails
  commands.clear();
  EXPECT_EQ(Run(SYNC_FAST), SR_NOT_INITIALIZED);
  EXPECT_EQ(Run(static_cast<SyncType>(8)), SR_NOT_INITIALIZED);
  // A do-nothing run returns 0 when the system information can be read, so this error shows that
  // the read precedes the dispatch even for a type that needs no handheld data.
  EXPECT_EQ(Run(SYNC_DO_NOTHING), SR_NOT_INITIALIZED);
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(RunTest, AFailedRegistrationEndsTheRunWithoutALine) {
  // Registration comes before the start line of the log and before the database is opened, so a
  // failure here leaves neither a line nor an open command.
  FailCommand(kCmdRegister, 1, handheld::kErrSystem);
  EXPECT_EQ(Run(SYNC_FAST), SR_REMOTE_SYSTEM);
  EXPECT_EQ(Count(kCmdOpenDb), 0);
  EXPECT_TRUE(log.empty());
}

// --- What a run makes of both sides ------------------------------------------

TEST_F(RunTest, AFastSyncWithoutDesktopFileCopiesTheHandheldAndBacksItUp) {
  AddHandheldItem(0x11, kClean, 1, ToDoBody(DateWord(2020, 3, 7), 2, "Call", "n"));
  AddHandheldItem(0x12, kChanged, 0, ToDoBody(0xFFFF, 1, "Pay"));
  // A deleted record has no body left to unpack. It must not become a desktop item, and it must be
  // gone from the handheld afterwards.
  AddHandheldItem(0x13, handheld::kAttrDeleted | kChanged, 0, {});

  EXPECT_EQ(Run(SYNC_FAST), 0);

  const std::vector<Item> items = Desktop();
  // Stops the test here if the count is wrong, since the lines below index both items.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 0x11u);
  EXPECT_EQ(items[0].description, "Call");
  EXPECT_EQ(items[0].category, 1);
  EXPECT_EQ(items[1].id, 0x12u);
  // The handheld change flag is not carried over as a desktop change: once both sides agree, the
  // item has status none.
  EXPECT_EQ(items[1].status, kStatusNone);
  EXPECT_EQ(DesktopIds(ReadItems(BackupPath())), DesktopIds(items));
  // Read whole by index, not as a fast sync; the deleted record is purged and
  // the change flags cleared.
  EXPECT_EQ(Count(kCmdReadNextModified), 0);
  EXPECT_EQ(HandheldIds(HandheldDb()), (std::set<uint32_t>{0x11, 0x12}));
  EXPECT_EQ(HandheldDb().records[1].attributes & kChanged, 0);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().activity, kLogSectionStart);
  EXPECT_EQ(log.back().activity, kLogSectionEndOk);
  EXPECT_EQ(log.back().text, "To Do List");
  EXPECT_TRUE(Unregistered());
}

TEST_F(RunTest, HandheldOverwritesWithoutHandheldDatabaseDoesNothing) {
  // The handheld is meant to win but has no database. The run succeeds without creating one, and
  // it writes no empty desktop or backup file in its place.
  EXPECT_EQ(Run(SYNC_HANDHELD_OVERWRITES), 0);
  EXPECT_TRUE(model.databases.empty());
  EXPECT_EQ(Count(kCmdCreateDb), 0);
  EXPECT_FALSE(fs::exists(DesktopPath()));
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_EQ(EndActivity(), kLogSectionEndOk);
}

TEST_F(RunTest, AMissingHandheldDatabaseIsCreatedUnderItsRemoteName) {
  const std::string longest(31, 'T');  // all the handheld holds
  // The run information keeps just a pointer to the name, so the string has to outlive the run.
  info.remoteNames[0] = longest.c_str();
  EXPECT_EQ(Run(SYNC_SLOW), 0);
  ASSERT_EQ(model.databases.size(), 1u);
  EXPECT_EQ(model.databases[0].name, longest);
  EXPECT_EQ(model.databases[0].creator, kToDoCreator);
  EXPECT_EQ(model.databases[0].type, kConduitDatabaseType);
  EXPECT_EQ(model.databases[0].card, 0);
}

TEST_F(RunTest, DesktopOverwritesWithAnEmptyOrMissingFileEmptiesTheHandheld) {
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "a"));
  AddHandheldItem(2, kChanged, 0, ToDoBody(0xFFFF, 1, "b"));
  // No desktop file exists yet, and that counts as an empty desktop: both the unchanged and the
  // changed handheld record are removed. The second half repeats this with a file that exists but
  // holds no items.
  EXPECT_EQ(Run(SYNC_DESKTOP_OVERWRITES), 0);
  EXPECT_TRUE(HandheldDb().records.empty());

  WriteDesktop({});
  AddHandheldItem(3, kClean, 0, ToDoBody(0xFFFF, 1, "c"));
  EXPECT_EQ(Run(SYNC_DESKTOP_OVERWRITES), 0);
  EXPECT_TRUE(HandheldDb().records.empty());
  EXPECT_EQ(EndActivity(), kLogSectionEndOk);
}

TEST_F(RunTest, MoreDesktopThanHandheldRecordsRestoresTheHandheld) {
  // Twelve desktop items against ten handheld records, none of them changed. Items 11 and 12 must
  // be taken as lost on the handheld and put back, not as deleted there.
  WriteDesktop(NumberedItems(1, 12));
  for (uint32_t id = 1; id <= 10; ++id) {
    AddHandheldItem(id, kClean, 0, ToDoBody(0xFFFF, 1, "item " + std::to_string(id)));
  }
  EXPECT_EQ(Run(SYNC_FAST), 0);

  // Cleared and written again: all twelve.
  handheld::Database& db = HandheldDb();
  ASSERT_EQ(db.records.size(), 12u);
  // Twelve writes, not two: the run does not just add the missing records 11 and 12.
  EXPECT_EQ(Count(kCmdWriteRecord), 12);
  // The description follows the two-byte date word and the one-byte priority, hence the offset of
  // 3.
  EXPECT_EQ(reinterpret_cast<const char*>(db.records[11].data.data() + 3), std::string("item 12"));
  const std::vector<Item> items = Desktop();
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(DesktopIds(items), HandheldIds(db));
  EXPECT_EQ(EndActivity(), kLogSectionEndOk);
}

// The reverse case, ten desktop items against twelve records: the desktop gains 11 and 12 and the
// handheld keeps all of its records.
TEST_F(RunTest, FewerDesktopThanHandheldRecordsRestoresTheDesktop) {
  WriteDesktop(NumberedItems(1, 10));
  for (uint32_t id = 1; id <= 12; ++id) {
    AddHandheldItem(id, kClean, 0, ToDoBody(0xFFFF, 1, "item " + std::to_string(id)));
  }
  EXPECT_EQ(Run(SYNC_FAST), 0);
  EXPECT_EQ(DesktopIds(Desktop()), HandheldIds(HandheldDb()));
  EXPECT_EQ(Desktop().size(), 12u);
}

TEST_F(RunTest, ANewHandheldMakesEveryLiveDesktopRecordNew) {
  // The major version is the top byte: 0x01000000 is 1 and 0x03503000 is 3. Under major version 1
  // the desktop ids are zeroed; from 2 on they are kept.
  const struct {
    uint32_t rom;
    bool idsKept;
  } cases[] = {{0x01000000, false}, {0x02000000, true}, {0x03503000, true}};
  for (const auto& c : cases) {
    // One row of each kind: unchanged, modified, deleted and archived. The deleted one keeps its
    // status, as it must not be brought back on the new handheld; the other three become added.
    WriteDesktop({ItemOf(1, kStatusNone), ItemOf(2, kStatusModified), ItemOf(3, kStatusDeleted),
                  ItemOf(4, kStatusNone, true)});
    info.firstSync = FIRST_SYNC_HANDHELD;
    TestEngine engine(&info);
    // Set by hand because this test calls the steps directly and skips the run, which would read
    // the version from the handheld. The tables must be opened before their records can be
    // prepared.
    engine.SetRomVersion(c.rom);
    ASSERT_EQ(engine.OpenDesktopTables(), 0);
    EXPECT_EQ(engine.PrepareDesktopRecords(), 0);
    EXPECT_EQ(engine.RunInfo().syncType, SYNC_FAST);

    CToDoRecord row(*engine.MainTable(), 1);
    CBaseIterator rows(*engine.MainTable());
    std::vector<int32_t> statuses;
    std::vector<uint32_t> ids;
    for (int32_t r = rows.FindFirst(row, 0); r == 0; r = rows.FindNext(row, 0)) {
      int32_t status = 0;
      uint32_t id = 0;
      row.GetStatus(status);
      row.GetRecordId(id);
      statuses.push_back(status);
      ids.push_back(id);
    }
    EXPECT_EQ(statuses,
              (std::vector<int32_t>{kStatusAdded, kStatusAdded, kStatusDeleted, kStatusAdded}))
        << c.rom;
    // Under major version 1 the deleted row loses its id along with the live ones.
    EXPECT_EQ(ids,
              c.idsKept ? (std::vector<uint32_t>{1, 2, 3, 4}) : (std::vector<uint32_t>{0, 0, 0, 0}))
        << c.rom;
  }
}

TEST_F(RunTest, TheSyncTypeChangesWithTheFirstSyncAndAMissingFile) {
  // A first sync of the desktop turns fast into slow, a missing file turns fast or slow into
  // handheld overwrites, and the missing file wins when both apply. Desktop overwrites stays as it
  // is in either case.
  const struct {
    SyncType type;
    FirstSyncKind kind;
    bool file;
    SyncType after;
  } cases[] = {
      {SYNC_FAST, FIRST_SYNC_DESKTOP, true, SYNC_SLOW},
      {SYNC_FAST, FIRST_SYNC_NONE, true, SYNC_FAST},
      {SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_DESKTOP, true, SYNC_DESKTOP_OVERWRITES},
      {SYNC_FAST, FIRST_SYNC_DESKTOP, false, SYNC_HANDHELD_OVERWRITES},
      {SYNC_SLOW, FIRST_SYNC_NONE, false, SYNC_HANDHELD_OVERWRITES},
      {SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_NONE, false, SYNC_DESKTOP_OVERWRITES},
  };
  for (const auto& c : cases) {
    // Each case starts without a file, so one left by the case before cannot decide the outcome.
    fs::remove(DesktopPath());
    if (c.file) WriteDesktop({});
    info.syncType = c.type;
    info.firstSync = c.kind;
    TestEngine engine(&info);
    ASSERT_EQ(engine.OpenDesktopTables(), 0);
    engine.PrepareDesktopRecords();
    EXPECT_EQ(engine.RunInfo().syncType, c.after) << c.type << " " << c.kind << " " << c.file;
    // The backup table is there just for the two types that compare both sides, and it is there
    // although no backup file has been written. An overwrite in either direction has no use for
    // it.
    const bool backupTable = c.after == SYNC_FAST || c.after == SYNC_SLOW;
    EXPECT_EQ(engine.BackupTable() != nullptr, backupTable) << c.type;
    EXPECT_NE(engine.ArchiveTable(), nullptr);
  }
}

TEST_F(RunTest, ADamagedDesktopFileIsNeitherSyncedNorOverwritten) {
  {
    // The inner scope closes the stream, so the bytes are on disk before the run opens the file.
    std::ofstream out(DesktopPath(), std::ios::binary);
    out << "not a table file at all";
  }
  AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, "a"));
  EXPECT_EQ(Run(SYNC_FAST), kDesktopTableFailed);
  EXPECT_EQ(FileBytes(DesktopPath()), "not a table file at all");
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_EQ(Count(kCmdResetFlags), 0);
  // The handheld database was already open when the desktop file failed to load, so it still has
  // to be closed.
  EXPECT_EQ(Count(kCmdCloseDb), 1);
  EXPECT_EQ(EndActivity(), kLogSectionEndError);
}

// --- Failures in the order the run meets them ------------------------------------

// A desktop file with one item and a handheld change that the run brings in.
class FailureTest : public RunTest {
 protected:
  // The base set-up comes first, since it provides the paths and the handheld used here. The
  // file's bytes are taken before any run, as the mark that Saved() compares with.
  void SetUp() override {
    RunTest::SetUp();
    WriteDesktop({ItemOf(1, kStatusNone, false, "old")});
    desktopBefore = FileBytes(DesktopPath());
    AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, "new"));
  }
  // Works because the handheld's "new" replaces the desktop's "old": a save that includes the
  // change cannot produce the same bytes.
  bool Saved() { return FileBytes(DesktopPath()) != desktopBefore; }
  bool FlagsKept() { return (HandheldDb().records[0].attributes & kChanged) != 0; }

  std::string desktopBefore;
};

TEST_F(FailureTest, ALostLinkEndsTheWorkWithoutAnotherHandheldCall) {
  // Just the result of the desktop pass is forced; the simulated handheld would still answer. A
  // close command sent after the loss would therefore be counted.
  EXPECT_EQ(Run(SYNC_FAST, [](TestEngine& e) { e.desktopPassResult = SR_CONNECTION_LOST; }),
            SR_CONNECTION_LOST);
  EXPECT_EQ(Count(kCmdCloseDb), 0);
  // The token is still held, because giving it back would be another call over the lost link.
  EXPECT_FALSE(Unregistered());
  EXPECT_FALSE(Saved());
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_TRUE(FlagsKept());
  EXPECT_EQ(EndActivity(), kLogSectionEndError);
  EXPECT_EQ(log.back().text, "To Do List");
}

TEST_F(FailureTest, AFullHandheldStillSavesAndResets) {
  for (const int32_t full : {SR_NO_SPACE, SR_REMOTE_MEMORY}) {
    fs::remove(BackupPath());
    commands.clear();
    // The previous round cleared the flag, so it is set again; otherwise the second round would
    // have no handheld change to bring in.
    HandheldDb().records[0].attributes = kChanged;
    EXPECT_EQ(Run(SYNC_FAST, [&](TestEngine& e) { e.desktopPassResult = full; }), full);
    ASSERT_EQ(Desktop().size(), 1u);
    // What was read from the handheld is complete even though it has no room for more, so that
    // half of the sync is kept while the run still reports the error.
    EXPECT_EQ(Desktop()[0].description, "new");
    EXPECT_FALSE(FlagsKept());
    EXPECT_TRUE(fs::exists(BackupPath()));
    EXPECT_EQ(Count(kCmdCloseDb), 1);
    EXPECT_TRUE(Unregistered());
    EXPECT_EQ(EndActivity(), kLogSectionEndError);
  }
}

TEST_F(FailureTest, AnyOtherFailureClosesWithoutSaving) {
  // Unlike a full handheld, this error prevents the save, and unlike a lost link, it still lets
  // the run close the database and give back the token.
  EXPECT_EQ(Run(SYNC_FAST, [](TestEngine& e) { e.desktopPassResult = SR_REMOTE_SYSTEM; }),
            SR_REMOTE_SYSTEM);
  EXPECT_FALSE(Saved());
  EXPECT_TRUE(FlagsKept());
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_EQ(Count(kCmdCloseDb), 1);
  EXPECT_TRUE(Unregistered());
  EXPECT_EQ(EndActivity(), kLogSectionEndError);
}

TEST_F(FailureTest, AFailedSaveIsTheResultAndKeepsTheHandheldFlags) {
  // A record-table code: it shares the link bit, but the handheld is still
  // there and its database is closed.
  EXPECT_EQ(Run(SYNC_FAST, [](TestEngine& e) { e.saveResult = kRowtabWriteFailed; }),
            kRowtabWriteFailed);
  // The flags are reset after the save, so a change that did not reach the disk stays flagged and
  // the next fast sync can read it again.
  EXPECT_TRUE(FlagsKept());
  EXPECT_EQ(Count(kCmdResetFlags), 0);
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_EQ(Count(kCmdCloseDb), 1);
  EXPECT_TRUE(Unregistered());
  EXPECT_EQ(EndActivity(), kLogSectionEndError);
}

TEST_F(FailureTest, ADesktopFileThatCannotBeWrittenFailsTheRun) {
  fs::remove(DesktopPath());
  // A directory under the file's name makes the write fail on the real file system, without the
  // forced save result. The exact code is left open; it must just not pass for a link error.
  fs::create_directory(DesktopPath());  // in the file's place
  const int32_t result = Run(SYNC_HANDHELD_OVERWRITES);
  EXPECT_NE(result, 0);
  EXPECT_FALSE(IsCommsError(result));
  EXPECT_TRUE(FlagsKept());
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_EQ(EndActivity(), kLogSectionEndError);
}

// A read of the handheld's records that fails part way.
struct ReadFailure {
  SyncType type;
  uint8_t command;
  uint16_t error;
  int32_t result;
};

class ReadFailureTest : public FailureTest, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(ReadFailureTest, IsTheResultAndLeavesTheHandheldChangesFlagged) {
  const ReadFailure& c = GetParam();
  AddHandheldItem(2, kChanged, 0, ToDoBody(0xFFFF, 1, "second"));
  // Starts at -1, so a 0 proves that the engine was looked at and made no desktop pass.
  int passes = -1;
  // The second arrival fails, so one record has already been read. That partial result must not be
  // saved, and no record may be written, purged or reset.
  FailCommand(c.command, 2, c.error);
  EXPECT_EQ(Run(c.type, {}, [&](TestEngine& e) { passes = e.desktopPasses; }), c.result);
  EXPECT_EQ(passes, 0);
  EXPECT_FALSE(Saved());
  EXPECT_TRUE(FlagsKept());
  EXPECT_EQ(Count(kCmdResetFlags), 0);
  EXPECT_EQ(Count(kCmdPurgeDeleted), 0);
  EXPECT_EQ(Count(kCmdWriteRecord), 0);
  EXPECT_FALSE(fs::exists(BackupPath()));
  EXPECT_EQ(Count(kCmdCloseDb), 1);
  EXPECT_EQ(EndActivity(), kLogSectionEndError);
}

// A fast sync asks for the next modified record, while the other two types read record by record,
// so each mode needs its own command to fail.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReadFailureTest,
    ::testing::Values(
        ReadFailure{SYNC_FAST, kCmdReadNextModified, handheld::kErrSystem, SR_REMOTE_SYSTEM},
        ReadFailure{SYNC_FAST, kCmdReadNextModified, handheld::kErrMemory, SR_REMOTE_MEMORY},
        ReadFailure{SYNC_SLOW, kCmdReadRecord, handheld::kErrSystem, SR_REMOTE_SYSTEM},
        ReadFailure{SYNC_SLOW, kCmdReadRecord, handheld::kErrMemory, SR_REMOTE_MEMORY},
        ReadFailure{SYNC_HANDHELD_OVERWRITES, kCmdReadRecord, handheld::kErrSystem,
                    SR_REMOTE_SYSTEM}));

TEST_F(FailureTest, ALinkLostWhileReadingIsACommsError) {
  // An error of 0 goes in here, and the run has to see a lost link, not an error reported by the
  // handheld.
  FailCommand(kCmdReadNextModified, 1, 0);
  EXPECT_EQ(Run(SYNC_FAST), SR_CONNECTION_LOST);
  EXPECT_EQ(Count(kCmdCloseDb), 0);
  EXPECT_FALSE(Unregistered());
  EXPECT_FALSE(Saved());
}

// --- Paths and result tests ---------------------------------------------------------

TEST_F(RunTest, TheBackupPathReplacesOnlyTheFileNamesExtension) {
  // The first row has its only dot in the folder, so the extension is added at the end. In
  // "to.do.dat" just the last part is replaced, giving "to.do.bak".
  const struct {
    const char* folder;
    const char* file;
    const char* backup;
  } cases[] = {
      {"/a.b/", "todo", "/a.b/todo.bak"},
      {"/x/", "todo.dat", "/x/todo.bak"},
      {"/x/", "to.do.dat", "/x/to.do.bak"},
      {"/x/", "todo", "/x/todo.bak"},
      {"/a.b/c.d/", "todo.dat", "/a.b/c.d/todo.bak"},
  };
  for (const auto& c : cases) {
    std::strcpy(info.localFolder, c.folder);
    std::strcpy(info.localFileName, c.file);
    TestEngine engine(&info);
    EXPECT_EQ(engine.BackupPath(), c.backup) << c.folder << c.file;
  }
}

TEST_F(RunTest, TheRunBacksUpBesideAFileWithoutExtensionInADottedFolder) {
  const std::string dotted = home.path() + "/User.1/";
  fs::create_directories(dotted);
  std::strcpy(info.localFolder, dotted.c_str());
  std::strcpy(info.localFileName, "todo");
  AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, "a"));
  EXPECT_EQ(Run(SYNC_FAST), 0);
  EXPECT_EQ(ReadItems(dotted + "todo.bak").size(), 1u);
  EXPECT_FALSE(fs::exists(home.path() + "/User.bak"));
}

TEST_F(RunTest, TheDesktopPathStopsAtTheEndOfItsFields) {
  // The name fills its field without a terminator, so a plain string read would run on past it.
  // The visible "zz" in another field would give such a read away.
  std::memset(info.localFileName, 'a', sizeof info.localFileName);  // no NUL
  std::strcpy(info.userName, "zz");
  TestEngine engine(&info);
  EXPECT_EQ(engine.DesktopPath(), folder + std::string(sizeof info.localFileName, 'a'));
}

// The link bit alone does not decide: 0x2001 counts, but 0x6FFF contains 0x2000 too and does not,
// like the record-table codes. With SR_FATAL added, a code from that upper range, 0x6003, counts
// again.
TEST(CommsErrorTest, OnlyLinkErrorsCount) {
  const struct {
    int32_t code;
    bool comms;
  } cases[] = {
      {0, false},
      {-1, false},
      {SR_CONNECTION_LOST, true},
      {0x2001, true},
      {0x20FF, true},
      {kRowtabUnbound, false},
      {kRowtabWriteFailed, false},
      {kRowtabMissingFile, false},
      {0x6FFF, false},
      {SR_FATAL | 0x6003, true},
      {SR_NOT_FOUND, false},
      {SR_NO_SPACE, false},
      {SR_TOO_MANY_FILES, false},
      {kUnknownSyncType, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCommsError(c.code), c.comms) << std::hex << c.code;
}

TEST(CommsErrorTest, AFullHandheldIsEitherOfTwoCodes) {
  // The braces turn the constant into an int32_t, since the elements of the list must all have one
  // type.
  for (const int32_t code : {0, -1, 0x4012, 0x4015, int32_t{SR_CONNECTION_LOST}}) {
    EXPECT_FALSE(IsHandheldFull(code)) << code;
  }
  EXPECT_TRUE(IsHandheldFull(SR_REMOTE_MEMORY));
  EXPECT_TRUE(IsHandheldFull(SR_NO_SPACE));
}

TEST_F(RunTest, DeviceNamesAreGuardedWhateverTheirCase) {
  // The whole name is matched without regard to case, and its own spelling is kept when the
  // underscore is added. "console" merely starts with a device name, "com5" is not on the guarded
  // list, and an empty name stays empty.
  const struct {
    const char* name;
    const char* guarded;
  } cases[] = {{"CON", "CON_"},   {"clock$", "clock$_"}, {"Nul", "Nul_"},        {"lpt3", "lpt3_"},
               {"com4", "com4_"}, {"com5", "com5"},      {"console", "console"}, {"", ""}};
  TestEngine engine(&info);
  for (const auto& c : cases) {
    std::string name = c.name;
    // The result is 0 whether or not the name was changed, so callers have to look at the name
    // itself.
    EXPECT_EQ(engine.GuardDeviceName(name), 0);
    EXPECT_EQ(name, c.guarded);
  }
}

}  // namespace
}  // namespace enginetest
