// The entry's parts of a run record: local folder, desktop file and the
// databases or names the conduit is to handle.
#include <cstring>
#include <filesystem>

#include "conduits_test_support.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "tests/support/temp_home.h"

namespace conduitstest {
namespace {

class RunFillTest : public ConduitTest {
 protected:
  void SetUp() override {
    ConduitTest::SetUp();
    // Ends in '/', because AccountFolder and the tests append names to it directly.
    base = home.path() + "/core/";
    ASSERT_TRUE(platform::MakeDirs(base));
    users.Load(base);
    auto made = std::make_unique<CUser>("Ann Smith", 300);
    // Taken before the move below, after which users owns the account. The pointer is good for as
    // long as the account stays in users.
    account = made.get();
    ASSERT_EQ(users.AddUser(std::move(made)), kUserMgrOk);
  }
  std::string AccountFolder() const { return base + account->GetDirectory() + "/"; }

  // Declared before users and so destroyed after it: the folder outlives the manager that was
  // loaded from it.
  testsupport::TempHome home;
  std::string base;
  CUserMgr users;
  CUser* account = nullptr;
};

TEST_F(RunFillTest, MakesTheConduitsFolderInTheAccountsFolder) {
  auto entry = MakeEntry(list, "normcond.so");
  entry->SetDirectory("Memo");
  entry->AddLocalFile("memo.dat");
  ConduitRunInfo run{};
  ASSERT_TRUE(entry->PrepareLocalFolder(&users, account, &run));
  const std::string folder = AccountFolder() + "Memo/";
  // The folder is the base, the account's directory and the entry's directory, closed with a '/'
  // so that a conduit can append a file name.
  EXPECT_STREQ(run.localFolder, folder.c_str());
  EXPECT_STREQ(run.localFileName, "memo.dat");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(Said("Local path is " + folder));
}

TEST_F(RunFillTest, InstallEntriesNameNoDesktopFile) {
  CInstallConduitDLL entry(&list, 0);
  entry.SetDirectory("Install");
  ConduitRunInfo run{};
  ASSERT_TRUE(entry.PrepareLocalFolder(&users, account, &run));
  // The literal text NONE stands in the field; it is not left empty.
  EXPECT_STREQ(run.localFileName, "NONE");
}

TEST_F(RunFillTest, FlashModeMakesNoFolder) {
  // The path is still worked out and written to the record, but nothing is created on disk.
  flash = true;
  auto entry = MakeEntry(list, "normcond.so");
  entry->SetDirectory("Flash");
  ConduitRunInfo run{};
  ASSERT_TRUE(entry->PrepareLocalFolder(&users, account, &run));
  EXPECT_STREQ(run.localFolder, (AccountFolder() + "Flash/").c_str());
  EXPECT_FALSE(std::filesystem::exists(AccountFolder() + "Flash"));
}

TEST_F(RunFillTest, AFolderThatDoesNotFitFailsTheFill) {
  // The folder with its closing '/' must end within the 256-byte field.
  const size_t room = 255 - AccountFolder().size() - 1;
  for (size_t extra : {0, 1, 40}) {
    auto entry = MakeEntry(list, "normcond.so");
    entry->SetDirectory(std::string(room + extra, 'd'));
    ConduitRunInfo run{};
    EXPECT_EQ(entry->PrepareLocalFolder(&users, account, &run), extra == 0) << extra;
    if (extra == 0) {
      EXPECT_EQ(std::strlen(run.localFolder), 255u);
    } else {
      EXPECT_EQ(run.localFolder[0], '\0') << "no part of a folder is left for the conduit";
    }
  }
}

TEST_F(RunFillTest, ADesktopFileThatDoesNotFitIsLeftOut) {
  auto entry = MakeEntry(list, "normcond.so");
  entry->SetDirectory("Memo");
  entry->AddLocalFile(std::string(256, 'f'));
  ConduitRunInfo run{};
  // Unlike a folder that is too long, this does not fail the fill: the name is dropped whole, not
  // cut short.
  EXPECT_TRUE(entry->PrepareLocalFolder(&users, account, &run));
  EXPECT_EQ(run.localFileName[0], '\0');
}

TEST_F(RunFillTest, AnAccountFolderOutsideTheBaseFailsTheFill) {
  // These are a step up, an absolute path, an empty name that would mean the base itself, and a
  // path that enters a folder before climbing out. The last shows that checking only the start of
  // the path is not enough.
  for (const char* folder : {"../Escape", "/tmp/Escape", "", "a/../../Escape"}) {
    account->SetDirectory(folder);
    auto entry = MakeEntry(list, "normcond.so");
    entry->SetDirectory("Memo");
    ConduitRunInfo run{};
    EXPECT_FALSE(entry->PrepareLocalFolder(&users, account, &run)) << folder;
    EXPECT_EQ(run.localFolder[0], '\0') << folder;
  }
  // From core/, both "../Escape" and "a/../../Escape" lead here, so this also shows that the
  // refusal came before any folder was made.
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/Escape"));
}

TEST_F(RunFillTest, AFolderThatCannotBeMadeFailsTheFill) {
  auto entry = MakeEntry(list, "normcond.so");
  entry->SetDirectory("Blocked");
  {
    // A plain file takes the name, so a directory cannot be made there.
    std::FILE* f = std::fopen((AccountFolder() + "Blocked").c_str(), "w");
    std::fclose(f);
  }
  ConduitRunInfo run{};
  EXPECT_FALSE(entry->PrepareLocalFolder(&users, account, &run));
}

// The record is packed: its pointer fields are read by value.
DatabaseListEntry** DatabasesOf(const ConduitRunInfo& run) {
  // EXPECT_EQ takes its arguments by reference, which cannot bind to a packed field; returning a
  // copy avoids that.
  return run.databases;
}
const char* NameAt(const ConduitRunInfo& run, int i) {
  return run.remoteNames[i];
}

// A group of handheld databases named db0, db1, ...
struct Databases {
  explicit Databases(int n, uint32_t key = 1) : group(key), entries(n) {
    for (int i = 0; i < n; ++i) {
      std::snprintf(entries[i].name, sizeof entries[i].name, "db%d", i);
      group.AddEntry(&entries[i]);
    }
  }
  inventory::CDbGroup group;
  // Sized once in the constructor and never grown, because group holds the addresses of these
  // elements.
  std::vector<DatabaseListEntry> entries;
};

TEST_F(RunFillTest, SyncEntryPassesEveryDatabaseAndNamesThoseThatFit) {
  // The record has 32 name slots. With 1 database the other 31 slots stay null, 32 fills them
  // exactly, and 40 gives a count of 40 with all 40 databases but only the first 32 names.
  for (int n : {1, 32, 40}) {
    Databases dbs(n);
    auto entry = MakeEntry(list, "normcond.so");
    ConduitRunInfo run{};
    ASSERT_TRUE(entry->FillRemoteNames(&dbs.group, &run));
    ASSERT_NE(DatabasesOf(run), nullptr);
    EXPECT_EQ(run.count, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(run.databases[i], &dbs.entries[i]) << i;
    // This compares addresses: a name slot points into the database entry and is not a copy, so
    // the entries must outlive the record's use.
    for (int i = 0; i < std::min(n, 32); ++i) EXPECT_EQ(NameAt(run, i), dbs.entries[i].name);
    for (int i = n; i < 32; ++i) EXPECT_EQ(NameAt(run, i), nullptr);
    // Frees the array made for the run and clears the field. The databases it pointed to still
    // belong to dbs.
    FreeRunDatabases(&run);
    EXPECT_EQ(DatabasesOf(run), nullptr);
  }
}

TEST_F(RunFillTest, SyncEntryWithoutDatabasesTakesItsRegisteredName) {
  struct Case {
    std::string name;
    bool filled;
  };
  const Case cases[] = {
      {"MemoDB", true}, {std::string(31, 'n'), true}, {std::string(32, 'n'), false}, {"", false}};
  for (const Case& c : cases) {
    Databases none(0);
    auto entry = MakeEntry(list, "normcond.so");
    entry->AddRemoteDatabase(c.name);
    ConduitRunInfo run{};
    EXPECT_EQ(entry->FillRemoteNames(&none.group, &run), c.filled) << c.name;
    EXPECT_EQ(DatabasesOf(run), nullptr);
    // Here count is 1 while databases is null, so count alone does not tell a conduit that it may
    // read the database array.
    EXPECT_EQ(run.count, c.filled ? 1 : 0);
    // The slot points at the entry's own string, so the entry has to live until the run is over.
    EXPECT_EQ(NameAt(run, 0), c.filled ? entry->GetRemoteName(0) : nullptr);
  }
}

TEST_F(RunFillTest, BackupEntryPassesTheDatabasesWithoutNames) {
  CBackupConduitDLL entry(&list, 0);
  Databases none(0);
  ConduitRunInfo run{};
  // A backup has nothing to do without databases, so the fill reports failure.
  EXPECT_FALSE(entry.FillRemoteNames(&none.group, &run));
  EXPECT_EQ(DatabasesOf(run), nullptr);
  Databases dbs(3, inventory::kBackupGroupKey);
  ASSERT_TRUE(entry.FillRemoteNames(&dbs.group, &run));
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(run.databases[2], &dbs.entries[2]);
  EXPECT_EQ(NameAt(run, 0), nullptr);
  FreeRunDatabases(&run);
}

TEST_F(RunFillTest, InstallEntryFillsNoNames) {
  CInstallConduitDLL entry(&list, 0);
  Databases dbs(2);
  ConduitRunInfo run{};
  // The fill succeeds without touching the record, although the group holds two databases.
  EXPECT_TRUE(entry.FillRemoteNames(&dbs.group, &run));
  EXPECT_EQ(DatabasesOf(run), nullptr);
  EXPECT_EQ(run.count, 0);
}

TEST_F(RunFillTest, LogsThePathAndEachRemoteName) {
  Databases dbs(2);
  auto entry = MakeEntry(list, "normcond.so");
  ConduitRunInfo run{};
  // Written by hand because PrepareLocalFolder, which normally fills it, is not called here.
  std::strcpy(run.localFolder, "/home/ann/Memo/");
  ASSERT_TRUE(entry->FillRemoteNames(&dbs.group, &run));
  FreeRunDatabases(&run);
  // The whole list is compared, which fixes the order too: the path first, then the names numbered
  // from 0.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"   Path name: /home/ann/Memo/", "   Remote name 0 is db0",
                                      "   Remote name 1 is db1"}));
  // A fill that fails is logged only when the debug level asks.
  Databases none(0);
  for (uint32_t level : {0u, 1u}) {
    lines.clear();
    debugLevel = level;
    EXPECT_FALSE(entry->FillRemoteNames(&none.group, &run));
    EXPECT_EQ(lines.size(), level == 0 ? 0u : 1u);
  }
}

}  // namespace
}  // namespace conduitstest
