// The install run against the simulated handheld: what happens to each file
// in the folder and to the handheld.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "conduits/install/install_names.h"
#include "conduits/install/tests/install_test_support.h"

namespace installtest {
namespace {

using namespace installfiles;

// The tests append the file's path to these beginnings. They share "   - ", which lets a test
// check that a file got no line of its own.
constexpr const char* kInstalled = "   - Installed file: ";
constexpr const char* kInvalid = "   - Invalid Vorn organizer file deleted: ";
constexpr const char* kExists = "   - Already exists: ";
constexpr const char* kFailed = "   - Install failed: ";
constexpr const char* kTooLong =
    "   - Database name too long for the Vorn organizer, not installed: ";

// One crafted file in the install folder: the line it gets, whether it stays
// in the folder, and the handheld database it leaves (empty: none).
struct FileCase {
  const char* what;
  const char* fileName;
  // A function, so the bytes are built when the case runs and not while the table is initialised.
  std::function<Bytes()> build;
  const char* line;  // null: no line, the file is skipped
  bool stays;
  const char* database;
};

// The table cuts to 40 bytes, short of the 78-byte header; a size beyond the input would pad with
// zeros instead.
Bytes Cut(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

// Rows expecting kInvalid each break a rule of ParseInstallFile and lose their file. Rows with a
// null line have no extension, or one that is not a pattern of the filter, so the run leaves them
// alone. The names of 31 and 32 characters sit on either side of kMaxDatabaseNameLength; the
// longer one is reported but its file stays, unlike the invalid ones. "100%s %n.vdb" shows that a
// file name is logged as it is and not read as a format.
const FileCase kFileCases[] = {
    {"short", "short.vdb", [] { return Cut(BuildFile(RecordDatabase()), 40); }, kInvalid, false,
     ""},
    {"entry past the end", "past.vdb",
     [] {
       Bytes b = BuildFile(RecordDatabase("Past"));
       // 4000 lies past the end of this small file, which is kEntryOutsideData. The default spec
       // serves to find the field because the name has a fixed width and does not move the table.
       SetBe32(b, EntryOffsetAt(RecordDatabase(), 1), 4000);
       return b;
     },
     kInvalid, false, ""},
    {"overlapping blocks", "overlap.vdb",
     [] {
       FileSpec s = RecordDatabase("Overlap");
       s.sortInfo = Text("SORT");
       Bytes b = BuildFile(s);
       // Both blocks still start beyond the entry table and inside the file, so it is their order
       // that is refused.
       SetBe32(b, kAppInfoAt, 108);  // after the sort block's start
       return b;
     },
     kInvalid, false, ""},
    {"negative size", "negative.vdb",
     [] {
       Bytes b = BuildFile(RecordDatabase("Negative"));
       // The table ends at 78 + 2 * 8 = 94, so 100 is a permitted place but comes before the first
       // record's data. ParseInstallFile refuses it as kEntriesBackwards before computing a size
       // from it.
       SetBe32(b, EntryOffsetAt(RecordDatabase(), 1), 100);
       return b;
     },
     kInvalid, false, ""},
    {"creator 0", "nocreator.vdb",
     [] {
       Bytes b = BuildFile(RecordDatabase("NoCreator"));
       SetBe32(b, kCreatorAt, 0);
       return b;
     },
     kInvalid, false, ""},
    {"extension only in a longer pattern", "notes.v", [] { return BuildFile(RecordDatabase("V")); },
     nullptr, true, ""},
    {"extension only in a description", "notes.db", [] { return BuildFile(RecordDatabase("Db")); },
     nullptr, true, ""},
    {"no extension", "notes", [] { return BuildFile(RecordDatabase("None")); }, nullptr, true, ""},
    {"dot at the end", "notes.", [] { return BuildFile(RecordDatabase("Dot")); }, nullptr, true,
     ""},
    {"upper-case extension", "UPPER.VDB", [] { return BuildFile(RecordDatabase("Upper")); },
     kInstalled, false, "Upper"},
    {"31-character name", "long31.vdb",
     [] { return BuildFile(RecordDatabase(std::string(31, 'L'))); }, kInstalled, false,
     "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
    {"32-character name", "long32.vdb",
     [] { return BuildFile(RecordDatabase(std::string(32, 'L'))); }, kTooLong, true, ""},
    {"record database", "mydata.vdb", [] { return BuildFile(RecordDatabase()); }, kInstalled, false,
     "My Data"},
    {"a name that looks like a format", "100%s %n.vdb",
     [] { return BuildFile(RecordDatabase("Percent")); }, kInstalled, false, "Percent"},
    {"resource database", "game.vrc", [] { return BuildFile(Application()); }, kInstalled, false,
     "Game"},
};

// gtest builds a new fixture for each row, so a case starts without the databases of the one
// before.
class InstallFileCases : public InstallTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(InstallFileCases, FileAndHandheldEndAsExpected) {
  const FileCase& c = GetParam();
  const std::string path = Put(c.fileName, c.build());
  // Zero is expected for refused and skipped files too: neither makes the run a failed one.
  EXPECT_EQ(RunInstall(), 0) << LogText();
  if (c.line == nullptr) {
    EXPECT_TRUE(LinesStartingWith("   - ").empty()) << LogText();
  } else {
    EXPECT_TRUE(Logged(c.line + path)) << c.what << "\n" << LogText();
  }
  EXPECT_EQ(Exists(path), c.stays) << c.what;
  if (*c.database == '\0') {
    EXPECT_TRUE(model.databases.empty()) << c.what;
  } else {
    ASSERT_EQ(model.databases.size(), 1u) << c.what;
    EXPECT_EQ(model.databases[0].name, c.database);
  }
}

// gtest numbers the cases by index, so a row inserted in the middle renumbers the later ones;
// c.what in the messages tells which row failed.
INSTANTIATE_TEST_SUITE_P(Table, InstallFileCases, ::testing::ValuesIn(kFileCases));

TEST_F(InstallTest, RecordDatabaseArrivesWithItsBlockRecordsAndDates) {
  Put("mydata.vdb", RecordDatabase());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  handheld::Database* db = model.FindDatabase("My Data", 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->creator, Code("mydb"));
  EXPECT_EQ(db->type, Code("DATA"));
  EXPECT_EQ(db->attributes, 0);
  EXPECT_EQ(db->version, 1);
  ASSERT_TRUE(db->appBlock.has_value());
  EXPECT_EQ(*db->appBlock, Text("APPINFO-BLOCK"));
  ASSERT_EQ(db->records.size(), 2u);
  EXPECT_EQ(db->records[0].id, 0x000101u);
  // Attributes and category share one byte in the file: 0x41 splits into 0x40 and 1 here, and 0x12
  // into 0x10 and 2 below.
  EXPECT_EQ(db->records[0].attributes, 0x40);
  EXPECT_EQ(db->records[0].category, 1);
  EXPECT_EQ(db->records[0].data, Text("first"));
  EXPECT_EQ(db->records[1].id, 0x000102u);
  EXPECT_EQ(db->records[1].attributes, 0x10);
  EXPECT_EQ(db->records[1].category, 2);
  EXPECT_EQ(db->records[1].data, Text("second"));
  // ROM 3.5: closed keeping the dates, reopened to read them, closed again.
  EXPECT_EQ(model.closeOptions, (std::vector<uint8_t>{0x80, 0}));
  // The reopening for the dates has to be closed as well, or the database would still be listed
  // here.
  EXPECT_TRUE(model.open.empty());
  // No backup attribute: no copy.
  EXPECT_FALSE(Exists(userFolder + "Backup"));
  EXPECT_EQ(log.front().activity, kLogSectionStart);
  EXPECT_EQ(log.back().text, "Install");
  EXPECT_EQ(log.back().activity, kLogSectionEndOk);
}

// The copy is compared with the source file byte by byte, after the three fields that may differ
// have been set to the expected values.
TEST_F(InstallTest, ApplicationGetsTheBackupAttributeAndACopyWithTheHandheldsDates) {
  Put("game.vrc", Application());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  handheld::Database* db = model.FindDatabase("Game", 0);
  ASSERT_NE(db, nullptr);
  // kDbResource | kDbBackup, that is 0x01 + 0x08.
  EXPECT_EQ(db->attributes, 0x09);
  ASSERT_EQ(db->resources.size(), 2u);
  EXPECT_EQ(db->resources[0].type, Code("code"));
  EXPECT_EQ(db->resources[0].id, 1);
  EXPECT_EQ(db->resources[0].data, Text("main code"));
  EXPECT_EQ(db->resources[1].id, 1000);
  EXPECT_FALSE(db->appBlock.has_value());

  // The folder is what BackupCopyFolder gives for mode 0, the name what CopyName gives for a
  // resource database.
  const Bytes copy = ReadBytes(userFolder + "Backup/Temp007/Game.VRC");
  Bytes original = BuildFile(Application());
  ASSERT_EQ(copy.size(), original.size());
  EXPECT_EQ(GetBe16(copy, kAttributesAt), 0x09);
  // The handheld's creation date (2026-12-19 10:30:00 UTC) as a time.
  struct tm made {};
  // struct tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026; timegm
  // reads the fields as UTC, whatever the machine's time zone.
  made.tm_year = 126, made.tm_mon = 11, made.tm_mday = 19, made.tm_hour = 10, made.tm_min = 30;
  const uint32_t handheldTime = static_cast<uint32_t>(timegm(&made));
  EXPECT_EQ(GetBe32(copy, kCreatedAt), handheldTime);
  EXPECT_EQ(GetBe32(copy, kModifiedAt), handheldTime);
  // Everything else as in the file.
  SetBe16(original, kAttributesAt, 0x09);
  SetBe32(original, kCreatedAt, handheldTime);
  SetBe32(original, kModifiedAt, handheldTime);
  EXPECT_EQ(copy, original);
}

// A handheld whose clock was never set reports no dates: the copy keeps the
// file's, and so can be installed again.
TEST_F(InstallTest, ACopyFromAHandheldWithoutDatesKeepsTheFilesAndInstallsAgain) {
  model.clock = handheld::Date{};
  Put("game.vrc", Application());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  const Bytes original = BuildFile(Application());
  const Bytes copy = ReadBytes(userFolder + "Backup/Temp007/Game.VRC");
  ASSERT_EQ(copy.size(), original.size());
  // A zero creation date in the copy would be refused as kNoCreationDate when the copy is
  // installed again.
  EXPECT_EQ(GetBe32(copy, kCreatedAt), GetBe32(original, kCreatedAt));
  EXPECT_EQ(GetBe32(copy, kModifiedAt), GetBe32(original, kModifiedAt));

  // Removed so that the check at the end can be met by nothing but the second install.
  std::erase_if(model.databases, [](const handheld::Database& d) { return d.name == "Game"; });
  // The copy lies one level down in Temp007, so the run must also enter the sub-folder to find it.
  SetLocalFolder(userFolder + "Backup/");
  log.clear();
  ASSERT_EQ(RunInstall(), 0) << LogText();
  EXPECT_NE(model.FindDatabase("Game", 0), nullptr) << LogText();
}

TEST_F(InstallTest, OlderRomClosesOnceAndOneOrBelowDropsTheUniqueIds) {
  // The top byte is the major version: 2 here and 1 further down.
  model.romVersion = 0x02003000;
  Put("mydata.vdb", RecordDatabase());
  ASSERT_EQ(RunInstall(), 0);
  // One close with option 0, where the ROM 3.5 test sees 0x80 and then 0.
  EXPECT_EQ(model.closeOptions, (std::vector<uint8_t>{0}));
  EXPECT_EQ(model.FindDatabase("My Data", 0)->records[0].id, 0x000101u);

  // The simulated handheld keeps its state between runs. Without the clearing the name would be
  // taken and the close options of both runs would add up.
  model.databases.clear();
  model.closeOptions.clear();
  model.romVersion = 0x01003000;
  Put("mydata.vdb", RecordDatabase());
  ASSERT_EQ(RunInstall(), 0);
  const handheld::Database* db = model.FindDatabase("My Data", 0);
  ASSERT_NE(db, nullptr);
  EXPECT_NE(db->records[0].id, 0x000101u);  // the handheld chose
  EXPECT_NE(db->records[0].id, 0u);
}

TEST_F(InstallTest, ACopyNameReplacesWhatAFileNameCannotCarry) {
  FileSpec spec = RecordDatabase("My Data");
  // kDbBackup, without which a record database gets no copy.
  spec.attributes = 0x08;
  Put("mydata.vdb", spec);
  ASSERT_EQ(RunInstall(), 0);
  EXPECT_TRUE(Exists(userFolder + "Backup/Temp007/My_Data.VDB"));
}

TEST_F(InstallTest, AnInvalidFileIsDeletedAndTheRunGoesOn) {
  Bytes bad = BuildFile(RecordDatabase("Bad"));
  SetBe32(bad, kCreatorAt, 0);
  const std::string invalid = Put("a.vdb", bad);
  const std::string good = Put("b.vdb", RecordDatabase("Good"));
  EXPECT_EQ(RunInstall(), 0) << LogText();
  // Counting the lines shows that the file is reported once, not just at least once.
  ASSERT_EQ(LinesStartingWith(kInvalid).size(), 1u);
  EXPECT_EQ(LinesStartingWith(kInvalid)[0].activity, kLogChangeOnHandheldFailed);
  ASSERT_EQ(LinesStartingWith(kInstalled).size(), 1u);
  EXPECT_EQ(LinesStartingWith(kInstalled)[0].text, kInstalled + good);
  EXPECT_EQ(LinesStartingWith(kInstalled)[0].activity, kLogPlain);
  EXPECT_FALSE(Exists(invalid));
  EXPECT_FALSE(Exists(good));
  ASSERT_EQ(model.databases.size(), 1u);
  EXPECT_EQ(model.databases[0].name, "Good");
}

TEST_F(InstallTest, ARecordDatabaseOfATakenNameIsReportedAndTheHandheldsKept) {
  // Same name and type but another creator. AddHandheldDb gives it one record and the file has
  // two, so the count below tells whose database remained.
  AddHandheldDb("My Data", Code("othr"), Code("DATA"));
  const std::string path = Put("mydata.vdb", RecordDatabase());
  EXPECT_EQ(RunInstall(), SR_EXISTS);
  EXPECT_TRUE(Logged(kExists + path)) << LogText();
  EXPECT_FALSE(Exists(path));  // the file goes as the handheld already has one
  ASSERT_EQ(model.databases.size(), 1u);
  EXPECT_EQ(model.databases[0].creator, Code("othr"));
  EXPECT_EQ(model.databases[0].records.size(), 1u);
  // A taken name makes the section end in error, although the file itself is removed.
  EXPECT_EQ(log.back().activity, kLogSectionEndError);
}

TEST_F(InstallTest, AnApplicationNeverDeletesADatabaseOfAnotherOwner) {
  // The creator differs from the file's own "game", and that decides: the same name alone does not
  // let an application replace a database.
  AddHandheldDb("Game", Code("othr"), Code("DATA"));
  const std::string path = Put("game.vrc", Application());
  EXPECT_EQ(RunInstall(), SR_EXISTS);
  EXPECT_TRUE(Logged(kExists + path)) << LogText();
  ASSERT_EQ(model.databases.size(), 1u);
  EXPECT_EQ(model.databases[0].creator, Code("othr"));
  EXPECT_EQ(model.databases[0].records.size(), 1u);
  EXPECT_TRUE(model.databases[0].resources.empty());
}

TEST_F(InstallTest, AnApplicationReplacesItsOwnOlderVersion) {
  handheld::Database& old = AddHandheldDb("Game", Code("game"), Code("appl"), 0x01);
  // AddHandheldDb puts in a record; it goes because this database stands for an application, which
  // holds resources.
  old.records.clear();
  old.resources.push_back({Code("code"), 7, Text("old code")});
  Put("game.vrc", Application());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  const handheld::Database* db = model.FindDatabase("Game", 0);
  ASSERT_NE(db, nullptr);
  // Two resources, the first with id 1: the old database with its id 7 was replaced, not added to.
  ASSERT_EQ(db->resources.size(), 2u);
  EXPECT_EQ(db->resources[0].id, 1);
}

TEST_F(InstallTest, AHandheldWithoutFindDbIsAskedForItsDatabaseList) {
  // Two entries a reply spread the 71 databases over 36 replies.
  model.listEntriesPerReply = 2;
  for (int i = 0; i < 70; ++i)
    AddHandheldDb("Other " + std::to_string(i), Code("othr"), Code("DATA"));
  // Added last, so a search that stops after an early reply would miss it and take the name for
  // free.
  AddHandheldDb("Game", Code("othr"), Code("DATA"));
  // Register, then FindDB: the handheld does not know it.
  layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 2, handheld::kErrNotSupported));
  Put("game.vrc", Application());
  EXPECT_EQ(RunInstall(), SR_EXISTS) << LogText();
  EXPECT_EQ(model.FindDatabase("Game", 0)->creator, Code("othr"));

  // Takes away "Game", the last one added, so the same search through the list now ends without a
  // match.
  model.databases.pop_back();
  // The command count goes on across runs, so the second command of the coming run has to be
  // worked out anew.
  layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 2, handheld::kErrNotSupported));
  Put("game.vrc", Application());
  EXPECT_EQ(RunInstall(), 0) << LogText();
  EXPECT_EQ(model.FindDatabase("Game", 0)->creator, Code("game"));
}

// Judged by the handheld alone, the old database has the file's creator and could be replaced, as
// in the test of the older version. The list given with the run has to overrule that.
TEST_F(InstallTest, TheRunRecordsListDecidesOwnershipWhenGiven) {
  // The list says the name belongs to someone else, whatever the handheld has.
  handheld::Database& old = AddHandheldDb("Game", Code("game"), Code("appl"), 0x01);
  old.resources.push_back({Code("code"), 7, Text("old code")});
  DatabaseListEntry entry{};
  std::strcpy(entry.name, "Game");
  entry.creator = Code("othr");
  entry.type = Code("appl");
  DatabaseListEntry* list[] = {&entry};
  // The array and its entry are locals of the test and have to outlive the run that reads them.
  info.databases = list;
  info.count = 1;
  Put("game.vrc", Application());
  EXPECT_EQ(RunInstall(), SR_EXISTS);
  ASSERT_EQ(model.databases.size(), 1u);
  // Still the one old resource; an install would have left two.
  EXPECT_EQ(model.databases[0].resources.size(), 1u);
}

TEST_F(InstallTest, AMacroWhoseNameIsTakenTwiceGetsTwoSpacesAndARestart) {
  // The plain name and the name with one space are both taken, which forces a second space.
  AddHandheldDb("Macro", Code("qvmx"), Code("macr"));
  AddHandheldDb("Macro ", Code("qvmx"), Code("macr"));
  FileSpec spec = RecordDatabase("Macro");
  spec.creator = Code("qvmx");
  spec.type = Code("macr");
  // kDbBackup alone: neither kDbUniqueName nor kDbRestart is set, so the new name and the restart
  // follow from the kind of database it is.
  spec.attributes = 0x08;
  Put("macro.vdb", spec);
  ASSERT_EQ(RunInstall(), 0) << LogText();
  ASSERT_NE(model.FindDatabase("Macro  ", 0), nullptr);
  EXPECT_EQ(model.FindDatabase("Macro", 0)->records.size(), 1u);
  EXPECT_EQ(model.FindDatabase("Macro ", 0)->records.size(), 1u);
  EXPECT_TRUE(restartWanted);
  EXPECT_TRUE(model.resetRequested);
  // The copy carries the name it was installed under.
  const Bytes copy = ReadBytes(userFolder + "Backup/Temp007/Macro__.VDB");
  // The name field takes the first 32 bytes; reading the copy as a C string below needs them to be
  // there.
  ASSERT_GE(copy.size(), 32u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data())), "Macro  ");
}

TEST_F(InstallTest, AUniqueNameThatWouldNotFitIsRefusedAndTheRunGoesOn) {
  // Already at kMaxDatabaseNameLength: one added space would make 32 and leave no room for the
  // NUL.
  const std::string name(31, 'U');
  AddHandheldDb(name, Code("mydb"), Code("DATA"));
  FileSpec spec = RecordDatabase(name);
  // kDbUniqueName, which asks for another name where a plain record database would be reported as
  // existing.
  spec.attributes = 0x10;
  const std::string refused = Put("a.vdb", spec);
  const std::string next = Put("b.vdb", RecordDatabase("Next"));
  EXPECT_EQ(RunInstall(), 0) << LogText();
  EXPECT_TRUE(Logged(kTooLong + refused)) << LogText();
  EXPECT_TRUE(Exists(refused));
  EXPECT_FALSE(Exists(next));
  EXPECT_NE(model.FindDatabase("Next", 0), nullptr);
}

TEST_F(InstallTest, RestartAttributeAndPatchTypesAskForARestart) {
  FileSpec a = RecordDatabase("A");
  a.attributes = 0x20;
  Put("a.vdb", a);
  ASSERT_EQ(RunInstall(), 0);
  EXPECT_TRUE(model.resetRequested);

  // Reset by hand, as the model would otherwise still hold the request from the run before.
  model.resetRequested = false;
  FileSpec p = Application("Patch");
  p.type = Code("ptch");
  Put("p.vrc", p);
  ASSERT_EQ(RunInstall(), 0);
  EXPECT_TRUE(model.resetRequested);

  model.resetRequested = false;
  // The counter-check: neither the attribute nor the type asks for a restart, so none may follow.
  Put("plain.vdb", RecordDatabase("Plain"));
  ASSERT_EQ(RunInstall(), 0);
  EXPECT_FALSE(model.resetRequested);
}

TEST_F(InstallTest, AFailedWriteDeletesTheNewDatabaseKeepsTheFileAndEndsTheListing) {
  // "first" has 5 bytes and gets through, so the failure comes when the database exists and is
  // partly filled.
  model.maxRecordSize = 5;  // "second" is 6 bytes
  const std::string first = Put("a.vdb", RecordDatabase("First"));
  const std::string second = Put("b.vdb", RecordDatabase("Second"));
  EXPECT_NE(RunInstall(), 0);
  EXPECT_TRUE(Logged(kFailed + first)) << LogText();
  // No line for the second file: the run stopped at the failure and did not try it.
  EXPECT_TRUE(LinesStartingWith(kFailed + second).empty());
  EXPECT_TRUE(Exists(first));
  EXPECT_TRUE(Exists(second));
  EXPECT_TRUE(model.databases.empty());
  EXPECT_TRUE(model.open.empty());
  EXPECT_EQ(log.back().activity, kLogSectionEndError);
}

TEST_F(InstallTest, AFailedBlockOrCloseLeavesNoHalfDatabase) {
  // Register, create, then the application block fails.
  const std::string path = Put("mydata.vdb", RecordDatabase());
  // The offset counts from the commands already received: + 1 is the first command of the coming
  // run, so + 3 hits the block.
  layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 3, handheld::kErrSystem));
  EXPECT_EQ(RunInstall(), SR_REMOTE_SYSTEM);
  EXPECT_TRUE(model.databases.empty());
  EXPECT_TRUE(Exists(path));

  // Register, create, block, two records, then the close fails.
  layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 6, handheld::kErrSystem));
  // The file is still there from the failed run, so nothing has to be put again.
  EXPECT_EQ(RunInstall(), SR_REMOTE_SYSTEM);
  EXPECT_TRUE(model.databases.empty());
  EXPECT_TRUE(Exists(path));

  // The next session installs it.
  EXPECT_EQ(RunInstall(), 0) << LogText();
  // Possible because neither failure left a database behind that would take the name.
  EXPECT_NE(model.FindDatabase("My Data", 0), nullptr);
  EXPECT_FALSE(Exists(path));
}

TEST_F(InstallTest, FilesInstalledBeforeAFailureAreDeleted) {
  FileSpec small = RecordDatabase("First");
  // Four bytes, below the limit of 5 set further down, so this file goes through; "second" with 6
  // does not.
  small.records = {{0, 0, 1, Text("tiny")}};
  const std::string first = Put("a.vdb", small);
  const std::string second = Put("b.vdb", RecordDatabase("Second"));
  model.maxRecordSize = 5;
  EXPECT_NE(RunInstall(), 0);
  // If it stayed, the next session would meet the database just installed and report the file as
  // already existing.
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
  EXPECT_NE(model.FindDatabase("First", 0), nullptr);
  EXPECT_EQ(model.FindDatabase("Second", 0), nullptr);
}

TEST_F(InstallTest, AnEmptyRecordThatTheHandheldRefusesIsPassedOver) {
  FileSpec spec = RecordDatabase();
  // The empty record comes first, so the run has to carry on after the refusal to reach "kept".
  spec.records = {{0, 0, 1, {}}, {0, 0, 2, Text("kept")}};
  const std::string path = Put("mydata.vdb", spec);
  ASSERT_EQ(RunInstall(), 0) << LogText();
  const handheld::Database* db = model.FindDatabase("My Data", 0);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db->records.size(), 1u);
  EXPECT_EQ(db->records[0].data, Text("kept"));
  // Deleted as after a complete install: the record passed over does not count as a failure.
  EXPECT_FALSE(Exists(path));
}

TEST_F(InstallTest, ALinkCutDuringAnInstallLeavesTheFileInTheFolder) {
  const std::string path = Put("mydata.vdb", RecordDatabase());
  // Register, create, the application block, then the first record.
  layer.AddFault(handheld::Fault::Drop(layer.CommandsReceived() + 4));
  const int32_t result = RunInstall();
  EXPECT_NE(result, 0);
  EXPECT_TRUE(Logged(kFailed + path)) << LogText();
  EXPECT_TRUE(Exists(path));
  // Compared byte for byte, because the next session has to start from an unchanged file.
  EXPECT_EQ(ReadBytes(path), BuildFile(RecordDatabase()));
  EXPECT_EQ(log.back().activity, kLogSectionEndError);
}

// The half-written database the cut left is the conduit's own: the next
// session replaces it instead of taking it for the user's and dropping the file.
TEST_F(InstallTest, TheSessionAfterALinkCutInstallsTheFileOnce) {
  const std::string path = Put("mydata.vdb", RecordDatabase());
  // The fourth command is the first record: the database exists by then, and with the link gone
  // the run can't delete it.
  layer.AddFault(handheld::Fault::Drop(layer.CommandsReceived() + 4));
  ASSERT_NE(RunInstall(), 0);
  ASSERT_NE(model.FindDatabase("My Data", 0), nullptr);  // left behind by the cut

  // A new session needs a working link, hence the new transport. SyncDeInit comes first because
  // the assignment destroys the old transport.
  SyncDeInit();
  transport = std::make_unique<testsupport::InProcessTransport>(
      [this](const Bytes& r) { return layer.Handle(r); }, &clock);
  ASSERT_EQ(SyncInit(transport.get()), 0);
  log.clear();
  EXPECT_EQ(RunInstall(), 0) << LogText();
  EXPECT_TRUE(Logged("   - Installed file: " + path)) << LogText();
  EXPECT_FALSE(Exists(path));
  const handheld::Database* db = model.FindDatabase("My Data", 0);
  ASSERT_NE(db, nullptr);
  // The full count shows that the half-written database was not accepted as it stood.
  EXPECT_EQ(db->records.size(), RecordDatabase().records.size());

  // Once replaced, a database of that name is the user's again.
  Put("mydata.vdb", RecordDatabase());
  log.clear();
  // Whatever let the run replace its own remains must no longer apply; a second replacement would
  // cost the user's data.
  EXPECT_EQ(RunInstall(), SR_EXISTS) << LogText();
  EXPECT_TRUE(Logged("   - Already exists: " + path)) << LogText();
}

TEST_F(InstallTest, AFullHandheldGetsTheAdviceLineForItsRom) {
  Put("mydata.vdb", RecordDatabase());
  layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 4, handheld::kErrNoSpace));
  EXPECT_EQ(RunInstall(), SR_NO_SPACE);
  EXPECT_TRUE(
      Logged("     Your Vorn organizer may be full.  Please select the info item from the "
             "Vorn organizer's Applications screen menu."))
      << LogText();

  log.clear();
  // The database list is emptied so the name is free, but the file needs no second Put: the failed
  // run left it in the folder.
  model.databases.clear();
  // Major version 2 gets the other wording, and kErrMemory leads to the advice just as kErrNoSpace
  // does.
  model.romVersion = 0x02003000;
  layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 4, handheld::kErrMemory));
  EXPECT_EQ(RunInstall(), SR_REMOTE_MEMORY);
  EXPECT_TRUE(
      Logged("     Your Vorn organizer may be full.  Check the organizer's Memory "
             "Application."))
      << LogText();
}

TEST_F(InstallTest, LinksAreNeitherInstalledNorFollowedNorDeleted) {
  // Outside the install folder, so anything installed or deleted from here must have been reached
  // through a link.
  const std::string outside = home.path() + "/outside/";
  const std::string target = Put("target.vdb", RecordDatabase("Target"), outside);
  Put("inner.vdb", RecordDatabase("Inner"), outside + "sub/");
  ASSERT_EQ(symlink(target.c_str(), (folder + "link.vdb").c_str()), 0);
  // A link to a folder besides the one to a file: following it would reach inner.vdb, which is an
  // ordinary file and would be installed.
  ASSERT_EQ(symlink((outside + "sub").c_str(), (folder + "linkdir").c_str()), 0);
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_TRUE(model.databases.empty());
  EXPECT_TRUE(Exists(folder + "link.vdb"));
  EXPECT_TRUE(Exists(target));
  EXPECT_TRUE(Exists(outside + "sub/inner.vdb"));
}

TEST_F(InstallTest, SubFoldersAreInstalledAndRemovedWhenEmpty) {
  const std::string inner = Put("inner.vdb", RecordDatabase("Inner"), folder + "sub/");
  // The filter does not take this file, so its folder is not empty at the end and has to stay.
  Put("readme.txt", Text("stays"), folder + "other/");
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_NE(model.FindDatabase("Inner", 0), nullptr);
  EXPECT_FALSE(Exists(folder + "sub"));
  EXPECT_TRUE(Exists(folder + "other/readme.txt"));
}

TEST_F(InstallTest, TheFlashBackupRestoreDeletesFilesAndCopiesStraightIntoBackup) {
  // LocalFolderMode gives 4 for this name: kNoTemp007Level without kKeepFiles, hence the deletion
  // and the shorter copy path.
  SetLocalFolder(userFolder + "FlashBackup/");
  info.syncType = SYNC_INSTALL;
  const std::string path = Put("game.vrc", Application());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Exists(userFolder + "Backup/Game.VRC"));
  EXPECT_FALSE(Exists(userFolder + "Backup/Temp007"));
}

TEST_F(InstallTest, TheBackupRestoreKeepsItsFilesAndRefreshesThemInPlace) {
  // This gives mode 3, kKeepFiles | kCopyToLocal: the copy goes into the very folder being read.
  SetLocalFolder(userFolder + "backup/");
  // Named as CopyName would name it, so the copy lands on the file itself.
  const std::string path = Put("Game.VRC", Application());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  EXPECT_NE(model.FindDatabase("Game", 0), nullptr);
  ASSERT_TRUE(Exists(path));
  EXPECT_EQ(GetBe16(ReadBytes(path), kAttributesAt), 0x09);  // the copy as installed
  // The name differs from "backup" in case alone; on a case-sensitive file system its absence
  // shows that no separate backup copy was made.
  EXPECT_FALSE(Exists(userFolder + "Backup"));
}

TEST_F(InstallTest, AProfileInstallKeepsItsFiles) {
  // The folder is the one of an ordinary install; the sync type alone makes the files stay.
  info.syncType = SYNC_PROFILE_INSTALL;
  const std::string path = Put("mydata.vdb", RecordDatabase());
  ASSERT_EQ(RunInstall(), 0);
  EXPECT_NE(model.FindDatabase("My Data", 0), nullptr);
  EXPECT_TRUE(Exists(path));
}

TEST_F(InstallTest, ANewHandheldGetsTheUpdateFolderFirstAndItsFilesStay) {
  info.firstSync = FIRST_SYNC_HANDHELD;
  // UpdateFolder turns this into V3.10, the folder filled below.
  model.romVersion = 0x03100000;
  const std::string update =
      Put("patch.vrc", Application("Update"), home.path() + "/UPDATE/V3.10/");
  const std::string path = Put("mydata.vdb", RecordDatabase());
  ASSERT_EQ(RunInstall(), 0) << LogText();
  ASSERT_EQ(model.databases.size(), 2u);
  // The position shows the order of arrival: the update folder's file comes before the user's.
  EXPECT_EQ(model.databases[0].name, "Update");
  EXPECT_EQ(model.databases[1].name, "My Data");
  EXPECT_TRUE(Exists(update));
  EXPECT_FALSE(Exists(path));
}

TEST_F(InstallTest, TheSectionIsNamedRestoreOverASystemFolder) {
  // The folder holds no file; the test is about the section's title, which depends on the path.
  SetLocalFolder(home.path() + "/SYSTEM/User/Install/");
  EXPECT_EQ(RunInstall(), 0);
  EXPECT_EQ(log.back().text, "Restore");
  EXPECT_EQ(log.back().activity, kLogSectionEndOk);
}

TEST_F(InstallTest, TheInstallKindsFilterIsUsedInLowerCase) {
  TestInstallEngine engine(&info, model.romVersion);
  engine.ReadInstallKind();
  // Descriptions are lowered along with the patterns. Counted from 0, fields 1 and 3 are the ones
  // FilterTakesFile compares.
  EXPECT_EQ(engine.Filter(), "vorn applications(*.vrc)|*.vrc|vorn databases (*.vdb)|*.vdb");
  EXPECT_EQ(engine.InstallKindCode(), 1);
}

}  // namespace
}  // namespace installtest
