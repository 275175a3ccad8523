#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFile(path, size_t{1} << 20, bytes)) << path;
  return bytes;
}

class AtomicFile : public ::testing::Test {
 protected:
  void TearDown() override { SetAtomicWriteHookForTest(nullptr); }
  testsupport::TempHome home_;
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

  ASSERT_TRUE(WriteFileAtomic(path_, ""));
  EXPECT_EQ(Contents(path_), "");
  EXPECT_EQ(Entries(home_.path()), std::vector<std::string>{"target.dat"});
}

TEST_F(AtomicFile, MissingFolderFailsWithoutMakingIt) {
  std::string path = home_.path() + "/absent/file";
  errno = 0;
  EXPECT_FALSE(WriteFileAtomic(path, "data"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Entries(home_.path()), std::vector<std::string>{});
}

TEST_F(AtomicFile, FailedRenameLeavesNoTemporaryFile) {
  // A non-empty folder cannot be replaced by a file.
  ASSERT_TRUE(MakeDirs(path_ + "/inside"));
  EXPECT_FALSE(WriteFileAtomic(path_, "data"));
  EXPECT_EQ(Entries(home_.path()), std::vector<std::string>{"target.dat"});
  EXPECT_EQ(Entries(path_), std::vector<std::string>{"inside"});
}

TEST_F(AtomicFile, FailureAtAnyStepKeepsTheOldFile) {
  static AtomicWriteStep failAt;
  for (AtomicWriteStep step : {AtomicWriteStep::kCreateTemp, AtomicWriteStep::kWrite,
                               AtomicWriteStep::kSync, AtomicWriteStep::kRename}) {
    ASSERT_TRUE(WriteFileAtomic(path_, "old contents\n"));
    failAt = step;
    SetAtomicWriteHookForTest([](AtomicWriteStep s) { return s != failAt; });
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic(path_, "new"));
    EXPECT_EQ(errno, EIO);
    SetAtomicWriteHookForTest(nullptr);
    EXPECT_EQ(Contents(path_), "old contents\n") << static_cast<int>(step);
    EXPECT_EQ(Entries(home_.path()), std::vector<std::string>{"target.dat"});
  }
}

TEST_F(AtomicFile, CrashBeforeRenameLeavesOnlyAStrayTemporaryFile) {
  ASSERT_TRUE(WriteFileAtomic(path_, "old contents\n"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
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
  std::vector<std::string> names = Entries(home_.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind(".target.dat.tmp-", 0), 0u) << names[0];
  EXPECT_EQ(Contents(home_.path() + "/" + names[0]), "new contents that never land\n");

  // The stray file does not stand in the way of the next write.
  ASSERT_TRUE(WriteFileAtomic(path_, "next\n"));
  EXPECT_EQ(Contents(path_), "next\n");
}

}  // namespace
}  // namespace platform
