/*
 * Exercises WriteFileAtomic and SweepTemporaryFiles in a temporary home folder, comparing the
 * folder's list of names as well as the contents, so that a stray temporary file shows up. The
 * step hook makes a chosen step fail, ends a child process just before its rename, or holds it
 * there. Forked children play the crashed writer and the writer still at work.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using testsupport::FolderEntries;

// The limit of 1 MiB is well above the largest file written here, 100256 bytes. A failed read is
// reported with EXPECT, because ASSERT cannot be used in a function that returns a value.
std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFile(path, size_t{1} << 20, bytes)) << path;
  return bytes;
}

class AtomicFile : public ::testing::Test {
 protected:
  // The hook outlives the fixture, so a test that stops at a failed ASSERT would otherwise pass it
  // on to the next.
  void TearDown() override { SetAtomicWriteHookForTest(nullptr); }
  testsupport::TempHome home_;
  // This must stay below home_: members are initialised in the order of their declaration.
  std::string path_ = home_.path() + "/target.dat";
};

TEST_F(AtomicFile, WritesReplacesAndKeepsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string(100000, 'z');  // more than one read chunk
  ASSERT_TRUE(WriteFileAtomic(path_, bytes, 0640));
  EXPECT_EQ(Contents(path_), bytes);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Empty contents must replace the long ones completely, and no temporary file may remain from
  // either write.
  ASSERT_TRUE(WriteFileAtomic(path_, ""));
  EXPECT_EQ(Contents(path_), "");
  EXPECT_EQ(FolderEntries(home_.path()), std::vector<std::string>{"target.dat"});
}

TEST_F(AtomicFile, MissingFolderFailsWithoutMakingIt) {
  std::string path = home_.path() + "/absent/file";
  // Cleared so that a value left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_FALSE(WriteFileAtomic(path, "data"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(FolderEntries(home_.path()), std::vector<std::string>{});
}

TEST_F(AtomicFile, FailedRenameLeavesNoTemporaryFile) {
  // A non-empty folder cannot be replaced by a file.
  ASSERT_TRUE(MakeDirs(path_ + "/inside"));
  // Everything before the rename succeeds, so a temporary file does exist beside the folder and
  // has to be removed.
  EXPECT_FALSE(WriteFileAtomic(path_, "data"));
  EXPECT_EQ(FolderEntries(home_.path()), std::vector<std::string>{"target.dat"});
  EXPECT_EQ(FolderEntries(path_), std::vector<std::string>{"inside"});
}

TEST_F(AtomicFile, FailureAtAnyStepKeepsTheOldFile) {
  // The hook is a plain function pointer, so its lambda cannot capture; it can read a static
  // variable, though.
  static AtomicWriteStep failAt;
  // kSyncFolder is left out because it comes after the rename, when the old file is already
  // replaced.
  for (AtomicWriteStep step : {AtomicWriteStep::kCreateTemp, AtomicWriteStep::kWrite,
                               AtomicWriteStep::kSync, AtomicWriteStep::kRename}) {
    ASSERT_TRUE(WriteFileAtomic(path_, "old contents\n"));
    failAt = step;
    SetAtomicWriteHookForTest([](AtomicWriteStep s) { return s != failAt; });
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic(path_, "new"));
    EXPECT_EQ(errno, EIO);
    // The next round writes the old contents again, which must not fail.
    SetAtomicWriteHookForTest(nullptr);
    EXPECT_EQ(Contents(path_), "old contents\n") << static_cast<int>(step);
    EXPECT_EQ(FolderEntries(home_.path()), std::vector<std::string>{"target.dat"});
  }
}

TEST_F(AtomicFile, CrashBeforeRenameLeavesOnlyAStrayTemporaryFile) {
  ASSERT_TRUE(WriteFileAtomic(path_, "old contents\n"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips destructors and exit handlers that belong to the
  // parent's test run. Status 0 comes only from the hook; 1 means that the write returned without
  // stopping at the rename.
  if (child == 0) {
    SetAtomicWriteHookForTest([](AtomicWriteStep s) {
      if (s == AtomicWriteStep::kRename) _exit(0);
      return true;
    });
    WriteFileAtomic(path_, "new contents that never land\n");
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(Contents(path_), "old contents\n");
  std::vector<std::string> names = FolderEntries(home_.path());
  ASSERT_EQ(names.size(), 2u);
  // Named for the writer, so that a sweep can tell it from a write under way.
  std::string prefix = ".target.dat.tmp-" + std::to_string(child) + "-";
  // The check relies on FolderEntries listing the name with the leading dot first.
  EXPECT_EQ(names[0].rfind(prefix, 0), 0u) << names[0];
  EXPECT_EQ(names[0].size(), prefix.size() + 6) << names[0];
  EXPECT_EQ(Contents(home_.path() + "/" + names[0]), "new contents that never land\n");

  // The stray file does not stand in the way of the next write.
  ASSERT_TRUE(WriteFileAtomic(path_, "next\n"));
  EXPECT_EQ(Contents(path_), "next\n");
  // The child has been waited for, so its process id is gone and its fresh file counts as a
  // leftover.
  SweepTemporaryFiles(path_);
  EXPECT_EQ(FolderEntries(home_.path()), std::vector<std::string>{"target.dat"});
}

TEST_F(AtomicFile, FolderThatCannotBeFlushedIsAFailure) {
  ASSERT_TRUE(WriteFileAtomic(path_, "old"));
  SetAtomicWriteHookForTest([](AtomicWriteStep s) { return s != AtomicWriteStep::kSyncFolder; });
  errno = 0;
  EXPECT_FALSE(WriteFileAtomic(path_, "new"));
  EXPECT_EQ(errno, EIO);
  SetAtomicWriteHookForTest(nullptr);
  // The rename was done; only its durability is in doubt.
  EXPECT_EQ(Contents(path_), "new");
  EXPECT_EQ(FolderEntries(home_.path()), std::vector<std::string>{"target.dat"});
}

// Waiting matters here: an ended child that nobody has waited for still answers kill, and the
// sweep would take it for a running writer.
pid_t GonePid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

void Touch(const std::string& path, time_t age) {
  std::ofstream(path) << "partial";
  // Both the access and the modification time are set back; the sweep looks at the latter. This
  // has to follow the writing, which sets the current time.
  timespec times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST_F(AtomicFile, SweepTakesOnlyLeftoversOfWritersThatAreGone) {
  std::string gone = std::to_string(GonePid());
  std::string self = std::to_string(getpid());
  struct Case {
    std::string name;
    time_t age;
    bool swept;
  };
  // Age and writer are tested apart: this process is running, yet its file of 7200 seconds goes,
  // being over the limit of 3600, while the one of 3000 seconds stays. The names that do not parse
  // show that a file without a recognisable writer is kept.
  const Case cases[] = {
      {".target.dat.tmp-" + gone + "-a1B2c3", 0, true},
      {".target.dat.tmp-" + self + "-a1B2c3", 0, false},  // a write under way here
      {".target.dat.tmp-1-a1B2c3", 0, false},             // init runs
      {".target.dat.tmp-" + self + "-old000", 2 * 3600, true},
      {".target.dat.tmp-" + self + "-recent", 50 * 60, false},
      {".target.dat.tmp-a1B2c3", 0, false},             // no writer named
      {".target.dat.tmp-" + gone + "-a1B2", 0, false},  // not mkostemp's six
      {".target.dat.tmp--a1B2c3", 0, false},
      {".other.dat.tmp-" + gone + "-a1B2c3", 0, false},  // another file's
      {"target.dat", 0, false},
      {"target.dat.lock", 0, false},
  };
  for (const Case& c : cases) Touch(home_.path() + "/" + c.name, c.age);
  // "folder" has six characters, so the name passes as a temporary file of a dead writer, and only
  // the check for a regular file spares it.
  std::string folder = home_.path() + "/.target.dat.tmp-" + gone + "-folder";
  ASSERT_TRUE(MakeDirs(folder));

  SweepTemporaryFiles(path_);
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(home_.path() + "/" + c.name), !c.swept) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A write in another process, held between its flush and its rename.
int gAtRename[2];
// One pipe tells the parent that the child has reached its rename, the other lets the child go on.
// They are global because the hook cannot capture.
int gRelease[2];

TEST_F(AtomicFile, SweepLeavesAWriteUnderWayInAnotherProcess) {
  ASSERT_TRUE(WriteFileAtomic(path_, "old"));
  ASSERT_EQ(pipe(gAtRename), 0);
  ASSERT_EQ(pipe(gRelease), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetAtomicWriteHookForTest([](AtomicWriteStep s) {
      if (s == AtomicWriteStep::kRename) {
        char c = 'r';
        // After reporting, the child blocks in read until the parent writes to gRelease.
        if (write(gAtRename[1], &c, 1) != 1 || read(gRelease[0], &c, 1) != 1) _exit(2);
      }
      return true;
    });
    _exit(WriteFileAtomic(path_, "from the other process") ? 0 : 1);
  }
  char c;
  // Once this read returns, the temporary file is complete and not yet renamed, so the test needs
  // no sleep.
  ASSERT_EQ(read(gAtRename[0], &c, 1), 1);
  ASSERT_EQ(FolderEntries(home_.path()).size(), 2u);
  SweepTemporaryFiles(path_);
  EXPECT_EQ(FolderEntries(home_.path()).size(), 2u);
  ASSERT_EQ(write(gRelease[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Had the sweep removed the temporary file, the child's rename would have failed and its status
  // would be 1.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Contents(path_), "from the other process");
  for (int fd : {gAtRename[0], gAtRename[1], gRelease[0], gRelease[1]}) close(fd);
}

}  // namespace
}  // namespace platform
