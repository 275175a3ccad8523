/*
 * Checks what a save leaves on disk when it succeeds, fails, is cut short or runs beside readers.
 * Hooks make the lock or a chosen step of the atomic write fail, and a forked child ends itself at
 * each step in turn. After each interrupted save the golden file must still be there byte for byte
 * or account for account, while a failed save also keeps its changes in memory for another try.
 * The remaining cases cover file mode, a missing file and a database without a usable base
 * directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "manager/users/tests/users_test_support.h"
#include "manager/users/user_mgr.h"
#include "platform/files/atomic_file.h"
#include "platform/files/locked_file.h"

namespace userstest {
namespace {

using platform::AtomicWriteStep;
using UsersSave = UsersTest;

constexpr AtomicWriteStep kSteps[] = {AtomicWriteStep::kCreateTemp, AtomicWriteStep::kWrite,
                                      AtomicWriteStep::kSync, AtomicWriteStep::kRename};

using testsupport::FolderEntries;

// Keeps the permission bits alone. A failed stat is recorded as a test failure and gives 0,
// because st starts zeroed.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST_F(UsersSave, ReplacesTheFileWithModeSixHundred) {
  WriteUsersFile(kGoldenFile);
  // Starting from 0644 shows that 0600 comes from the save and is not carried over from the
  // replaced file.
  ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk);
  ASSERT_EQ(db.DeleteUser(0x12345), kUserMgrOk);
  ASSERT_EQ(db.Save(), kUserMgrOk) << db.LastError();
  EXPECT_EQ(ModeOf(file_), 0600u);
  // kProfile can be reused unchanged without Jane before it: its tags 0x8001 and 0x8003 refer to
  // classes that John's record introduces.
  EXPECT_EQ(Contents(file_), Bytes({0x02, 0x00}) + kJohn + kProfile);

  std::filesystem::remove(file_);
  ASSERT_EQ(db.Load(base_), kUserMgrFileError);  // missing: a new file may be made
  ASSERT_EQ(db.Save(), kUserMgrOk);
  EXPECT_EQ(ModeOf(file_), 0600u);
  // A count of zero shows that the failed Load also dropped the two accounts held from before.
  EXPECT_EQ(Contents(file_), Bytes({0x00, 0x00}));
}

// Other programs of the suite change users.dat too: a save goes through its
// lock, and a lock that cannot be taken is a failed save, not an unlocked one.
TEST_F(UsersSave, ALockThatCannotBeTakenIsAFailedSave) {
  WriteUsersFile(kGoldenFile);
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk);
  ASSERT_EQ(db.AddUser(std::make_unique<CUser>("Added Later", 0)), kUserMgrOk);
  platform::SetLockHookForTest([] { return false; });
  EXPECT_EQ(db.Save(), kUserMgrFileError);
  // TearDown resets the atomic write hook but not this one, so it is cleared here. The check
  // before it is an EXPECT, which lets the test go on to this line when it fails.
  platform::SetLockHookForTest(nullptr);
  EXPECT_EQ(Contents(file_), kGoldenFile);
  EXPECT_EQ(db.Save(), kUserMgrOk);
  std::filesystem::remove_all(base_ + "LaterA");
}

TEST_F(UsersSave, AFailureAtAnyStepKeepsTheOldFileWhole) {
  // Static storage lets the hook's lambda read the step without a capture.
  static AtomicWriteStep failAt;
  for (AtomicWriteStep step : kSteps) {
    WriteUsersFile(kGoldenFile);
    CUserMgr db;
    ASSERT_EQ(db.Load(base_), kUserMgrOk);
    ASSERT_EQ(db.AddUser(std::make_unique<CUser>("Added Later", 0)), kUserMgrOk);
    failAt = step;
    // Set after the golden file is written and cleared before the second Save, so that it affects
    // the first Save alone.
    platform::SetAtomicWriteHookForTest([](AtomicWriteStep s) { return s != failAt; });
    EXPECT_EQ(db.Save(), kUserMgrFileError) << static_cast<int>(step);
    EXPECT_NE(db.LastError().find(file_), std::string::npos) << db.LastError();
    platform::SetAtomicWriteHookForTest(nullptr);
    EXPECT_EQ(Contents(file_), kGoldenFile) << static_cast<int>(step);
    EXPECT_EQ(Walk(db).size(), 4u);  // the change stays in memory
    // Only the accounts' folders, the file and its lock: no temporary file is left.
    EXPECT_EQ(FolderEntries(base_),
              (std::vector<std::string>{"LaterA", "users.dat", "users.dat.lock"}));

    ASSERT_EQ(db.Save(), kUserMgrOk);
    CUserMgr again;
    ASSERT_EQ(again.Load(base_), kUserMgrOk);
    EXPECT_EQ(Walk(again).size(), 4u);
    std::filesystem::remove_all(base_ + "LaterA");
  }
}

TEST_F(UsersSave, AProcessEndingAtAnyStepLeavesTheOldFileWhole) {
  static AtomicWriteStep endAt;
  for (AtomicWriteStep step : kSteps) {
    WriteUsersFile(kGoldenFile);
    endAt = step;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports by exit code: 0 when the hook ended it at the chosen step, 2 when the load
    // failed and 1 when Save returned without reaching the step. The parent accepts 0 alone.
    if (child == 0) {
      CUserMgr db;
      if (db.Load(base_) != kUserMgrOk) _exit(2);
      // An emptied database makes the interrupted save differ from the golden file, so a replaced
      // file could not pass for the old one.
      db.ClearUsers();
      platform::SetAtomicWriteHookForTest([](AtomicWriteStep s) {
        // _exit runs no destructors, so the child neither tidies up after the write nor tears down
        // the fixture it shares with the parent.
        if (s == endAt) _exit(0);
        return true;
      });
      db.Save();
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << static_cast<int>(step);
    CUserMgr db;
    ASSERT_EQ(db.Load(base_), kUserMgrOk) << static_cast<int>(step) << " " << db.LastError();
    EXPECT_EQ(Walk(db), GoldenAccounts());
    // The lock file goes as well, so the next step starts with users.dat alone.
    for (const std::string& name : FolderEntries(base_)) {
      if (name != "users.dat") std::filesystem::remove(base_ + name);  // a stray temporary file
    }
  }
}

// Saves the file with one account and with all three, in turn.
void SaveInTurn(const std::string& base, int times) {
  CUserMgr db;
  ASSERT_EQ(db.Load(base), kUserMgrOk);
  for (int i = 0; i < times; ++i) {
    // Even rounds leave John alone and odd rounds put Jane and the profile back. The deletions
    // must come first because the loaded file already holds all three.
    if (i % 2 == 0) {
      ASSERT_EQ(db.DeleteUser(0x12345), kUserMgrOk);
      ASSERT_EQ(db.DeleteUser(7), kUserMgrOk);
    } else {
      std::vector<CUser> golden = GoldenAccounts();
      for (size_t k = 1; k < golden.size(); ++k) {
        ASSERT_EQ(db.AddUser(std::make_unique<CUser>(golden[k])), kUserMgrOk);
      }
    }
    ASSERT_EQ(db.Save(), kUserMgrOk) << db.LastError();
  }
}

TEST_F(UsersSave, ReadersSeeTheOldOrTheNewFileNeverAPart) {
  WriteUsersFile(kGoldenFile);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // A failed ASSERT returns from SaveInTurn only, so done is still set and the reading loop
    // ends.
    SaveInTurn(base_, 100);
    done = true;
  });
  int loads = 0;
  bool whole = true;
  while (!done && whole) {
    CUserMgr db;
    whole = db.Load(base_) == kUserMgrOk;
    EXPECT_TRUE(whole) << db.LastError();
    size_t count = Walk(db).size();
    EXPECT_TRUE(count == 1 || count == 3) << count;
    ++loads;
  }
  writer.join();
  EXPECT_GT(loads, 0);
}

TEST_F(UsersSave, NeverLoadedOrNoBaseRefusesToWrite) {
  CUserMgr never;
  EXPECT_EQ(never.Save(), kUserMgrFileError);
  EXPECT_FALSE(never.LastError().empty());

  CUserMgr relative;
  EXPECT_EQ(relative.Load("core"), kUserMgrFileError);
  EXPECT_EQ(relative.Save(), kUserMgrFileError);
  EXPECT_EQ(relative.AddUser(std::make_unique<CUser>("Someone", 0)), kUserMgrNoFolder);
  // A relative base would resolve against the working directory, so that is where stray files are
  // looked for.
  EXPECT_FALSE(std::filesystem::exists("users.dat"));
  EXPECT_FALSE(std::filesystem::exists("Someon"));
}

TEST_F(UsersSave, LoadKeepsTheBaseDirectoryWithItsSlash) {
  CUserMgr db;
  std::string withoutSlash = base_.substr(0, base_.size() - 1);
  // There is no users.dat yet, so the load fails, but the base directory is kept and gains its
  // slash.
  EXPECT_EQ(db.Load(withoutSlash), kUserMgrFileError);
  EXPECT_EQ(db.GetBaseDirectory(), base_);
  // A non-null start value, never dereferenced, proves that GetFirst itself sets the pointer to
  // null.
  CUser* none = reinterpret_cast<CUser*>(1);
  EXPECT_EQ(db.GetFirst(none), kUserMgrEmpty);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace userstest
