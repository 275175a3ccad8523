// Saving mail.dat: an interrupted or failed save leaves the old file whole,
// and two writers at once each leave a whole file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "conduits/mail/store/tests/store_test_support.h"
#include "platform/files/atomic_file.h"
#include "platform/files/locked_file.h"

namespace mailstoretest {
namespace {

using platform::AtomicWriteStep;

// The step that FailOneStep refuses. Set it before a save runs with that hook.
AtomicWriteStep gFailingStep = AtomicWriteStep::kCreateTemp;
// A hook that returns false makes its step fail; true lets the step go on.
bool FailOneStep(AtomicWriteStep step) {
  return step != gFailingStep;
}
bool CrashAtRename(AtomicWriteStep step) {
  // _exit ends the process at once, with no destructors or clean-up, as a crash would. Status 7
  // tells this from the _exit(0) that follows a save which came back.
  if (step == AtomicWriteStep::kRename) _exit(7);
  return true;
}
bool RefuseLock() {
  return false;
}

class MailDatSave : public StoreTest {
 protected:
  void SetUp() override { WriteBytes(path_, kGoldenFile); }
  void TearDown() override {
    // The hooks outlive the fixture, so they are reset here even when a test stops early at an
    // ASSERT. One left in place would make saves in later tests fail.
    platform::SetAtomicWriteHookForTest(nullptr);
    platform::SetLockHookForTest(nullptr);
  }
  // The loaded golden store with one message more.
  void LoadAndChange(CMessageMgr& store) {
    ASSERT_EQ(store.Load(path_), kMessageStoreOk);
    store.Append(ThirdMessage());
  }
  size_t FilesInFolder() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
      // The lock file may remain beside the store and is no leftover of the write, so it is not
      // counted.
      if (entry.path().filename() != "mail.dat.lock") ++n;
    }
    return n;
  }
};

TEST_F(MailDatSave, AFailedStepLeavesTheOldFileWhole) {
  // The golden messages and the one that LoadAndChange appends, so kThird comes twice and the
  // count is 4.
  const std::string newBytes = Le(4) + kFirst + kSecond + kThird + kThird;
  struct Case {
    AtomicWriteStep step;
    const char* what;
    bool replaced;  // the rename was done before the step failed
  };
  // The folder is flushed after the rename, so a failure there finds the new bytes already in
  // place, and Save still returns kMessageStoreNotWritten. In the other cases the golden bytes
  // must remain.
  const Case cases[] = {
      {AtomicWriteStep::kCreateTemp, "creating the temporary file", false},
      {AtomicWriteStep::kWrite, "writing", false},
      {AtomicWriteStep::kSync, "flushing", false},
      {AtomicWriteStep::kRename, "renaming", false},
      {AtomicWriteStep::kSyncFolder, "flushing the folder", true},
  };
  for (const Case& c : cases) {
    // Each case starts from the golden bytes, whatever the case before left in the file.
    WriteBytes(path_, kGoldenFile);
    CMessageMgr store;
    LoadAndChange(store);
    gFailingStep = c.step;
    platform::SetAtomicWriteHookForTest(FailOneStep);
    EXPECT_EQ(store.Save(path_), kMessageStoreNotWritten) << c.what;
    platform::SetAtomicWriteHookForTest(nullptr);
    EXPECT_NE(store.LastError().find(path_), std::string::npos) << c.what;
    EXPECT_EQ(Contents(path_), c.replaced ? newBytes : kGoldenFile) << c.what;
    // The one file is mail.dat itself.
    EXPECT_EQ(FilesInFolder(), 1u) << c.what << ": a temporary file was left";
  }
}

TEST_F(MailDatSave, ACrashDuringTheSaveLeavesTheOldFileWhole) {
  // The block runs in a child process, so its hook and its store never reach this one. What the
  // two share is the file on disk, which is checked afterwards.
  EXPECT_EXIT(
      {
        CMessageMgr store;
        LoadAndChange(store);
        platform::SetAtomicWriteHookForTest(CrashAtRename);
        store.Save(path_);
        _exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(Contents(path_), kGoldenFile);
  CMessageMgr after;
  EXPECT_EQ(after.Load(path_), kMessageStoreOk);
  EXPECT_EQ(after.GetCount(), 3);
}

TEST_F(MailDatSave, ALockThatCannotBeTakenIsAFailedSave) {
  CMessageMgr store;
  LoadAndChange(store);
  // Set after the load, so that Save alone meets the refused lock.
  platform::SetLockHookForTest(RefuseLock);
  EXPECT_EQ(store.Save(path_), kMessageStoreNotWritten);
  EXPECT_EQ(Contents(path_), kGoldenFile);
}

TEST_F(MailDatSave, ANewFileIsPrivateToTheUser) {
  // SetUp has written a file here already. It is removed so that the mode seen below is the one
  // Save gives to a new file.
  std::filesystem::remove(path_);
  CMessageMgr store;
  ASSERT_EQ(store.Save(path_), kMessageStoreOk);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The mask keeps the permission bits; 0600 lets the owner read and write, and gives group and
  // others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MailDatSave, TwoWritersAtOnceEachLeaveAWholeFile) {
  // The two contents differ in count and in length, 150 and 157 bytes, so a mixture of both would
  // equal neither.
  const std::string one = Le(1) + kFirst;
  const std::string two = Le(2) + kSecond + kThird;
  auto writer = [this](bool first) {
    for (int i = 0; i < 20; ++i) {
      CMessageMgr store;
      if (first) {
        store.Append(FirstMessage());
      } else {
        store.Append(std::make_unique<CMessage>());
        store.Append(ThirdMessage());
      }
      EXPECT_EQ(store.Save(path_), kMessageStoreOk) << store.LastError();
      CMessageMgr reader;
      // The file may be this thread's or the other's by now, so only a whole load is asked for,
      // not which messages it holds.
      EXPECT_EQ(reader.Load(path_), kMessageStoreOk) << reader.LastError();
    }
  };
  std::thread a(writer, true);
  std::thread b(writer, false);
  a.join();
  b.join();
  const std::string last = Contents(path_);
  EXPECT_TRUE(last == one || last == two);
}

}  // namespace
}  // namespace mailstoretest
