/*
 * Drives UpdateFileLocked on real files in a temporary home and checks that concurrent changes
 * survive, that failures leave the file as it was, and that nothing is written without need. Tests
 * mostly change the file through AddLine, which reads, checks and appends inside one locked
 * update, then compare what Contents reads back without taking the lock. A failure is judged by
 * the return value and errno together, so errno is cleared just before such a call. Where another
 * process must hold the lock, a LockHolder takes it on the file's path plus ".lock".
 */
#include "platform/files/locked_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/files/tests/child_processes.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

constexpr size_t kCap = 1 << 20;

class LockedFile : public ::testing::Test {
 protected:
  // Hooks set through free functions would stay in place for the next test, so they are cleared
  // here, which runs even when an ASSERT ended the test early.
  void TearDown() override {
    SetLockHookForTest(nullptr);
    SetAtomicWriteHookForTest(nullptr);
  }
  std::string Contents() const {
    std::string bytes;
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a result; a
    // failed read yields whatever is in bytes and fails the test.
    EXPECT_TRUE(ReadFile(path_, kCap, bytes));
    return bytes;
  }
  void Put(const std::string& bytes) { ASSERT_TRUE(WriteFileAtomic(path_, bytes, 0640)); }
  // Adds one line; the line must not be there yet.
  static bool AddLine(const std::string& path, const std::string& line, LockedFileOptions options) {
    return UpdateFileLocked(
        path,
        [&](std::string& bytes) {
          // Searching with the newline keeps "p0-1" from matching inside "p0-11". Returning false
          // makes the whole update report failure, so a repeated line shows up as an error.
          if (bytes.find(line + "\n") != std::string::npos) return false;
          bytes += line + "\n";
          return true;
        },
        options);
  }
  testsupport::TempHome home_;
  // Built from home_, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::string path_ = home_.path() + "/shared.dat";
  LockedFileOptions options_{.maxBytes = kCap};
};

TEST_F(LockedFile, TwoProcessesChangingAtOnceKeepEveryChange) {
  constexpr int kChanges = 200;
  std::string path = path_;
  // The children are forks and cannot report through gtest, so a failed update travels back as
  // exit code 1.
  std::vector<int> codes = testsupport::RunTogether(2, [&](int who) {
    for (int i = 0; i < kChanges; ++i) {
      if (!AddLine(path, "p" + std::to_string(who) + "-" + std::to_string(i), options_)) return 1;
    }
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  std::istringstream lines(Contents());
  std::set<std::string> seen;
  // The set counts distinct lines: 2 writers with 200 changes each must leave 400. An update based
  // on stale contents would overwrite the other writer's line and lower the count.
  for (std::string line; std::getline(lines, line);) seen.insert(line);
  EXPECT_EQ(seen.size(), 2u * kChanges);
}

// A lock owned by the process as a whole would let its threads through together, so this case
// needs its own test beside the one with two processes.
TEST_F(LockedFile, ThreadsExcludeEachOtherToo) {
  constexpr int kChanges = 50;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int who = 0; who < 3; ++who) {
    threads.emplace_back([&, who] {
      for (int i = 0; i < kChanges; ++i) {
        if (!AddLine(path_, "t" + std::to_string(who) + "-" + std::to_string(i), options_)) {
          ++failures;
        }
      }
    });
  }
  // Joining comes before the counter and the file are read, and a thread still joinable when
  // destroyed would end the program.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  std::string bytes = Contents();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3 * kChanges);
}

TEST_F(LockedFile, AFailedLockIsAFailedChange) {
  Put("old\n");
  SetLockHookForTest([] { return false; });
  bool called = false;
  errno = 0;
  EXPECT_FALSE(UpdateFileLocked(
      path_,
      [&](std::string& bytes) {
        // Leaves two traces if it runs at all: the flag and the new contents. Both are checked,
        // because a change made without the lock could overwrite someone else's.
        called = true;
        bytes = "new\n";
        return true;
      },
      options_));
  EXPECT_EQ(errno, ENOLCK);
  EXPECT_FALSE(called);
  SetLockHookForTest(nullptr);
  EXPECT_EQ(Contents(), "old\n");
}

TEST_F(LockedFile, ALockHeldBeyondTheWaitFailsAfterTheWait) {
  Put("old\n");
  options_.lockWait = milliseconds(300);
  {
    // The inner block sets how long the lock is held: the destructor lets the child go and waits
    // for it to exit, so the lock is free once the block ends.
    testsupport::LockHolder other(path_ + ".lock");
    ASSERT_TRUE(other.held());
    auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_FALSE(AddLine(path_, "new", options_));
    EXPECT_EQ(errno, EWOULDBLOCK);
    // The clock started before the call, so this proves a lower bound of 300 ms only; no upper
    // bound is tested, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, options_.lockWait);
    EXPECT_EQ(Contents(), "old\n");
  }
  EXPECT_TRUE(AddLine(path_, "new", options_));  // let go: the next change goes through
  EXPECT_EQ(Contents(), "old\nnew\n");
}

TEST_F(LockedFile, ALockLetGoWithinTheWaitIsTaken) {
  // A generous ceiling, not the expected time: the lock is let go after about 100 ms, and a slow
  // machine still has time to get it.
  options_.lockWait = milliseconds(20000);
  auto other = std::make_unique<testsupport::LockHolder>(path_ + ".lock");
  ASSERT_TRUE(other->held());
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(100));
    other.reset();
  });
  EXPECT_TRUE(AddLine(path_, "after the wait", options_));
  // The thread uses other by reference, so it must finish before that variable goes out of scope.
  release.join();
  EXPECT_EQ(Contents(), "after the wait\n");
}

TEST_F(LockedFile, WhatCannotBeReadIsLeftAloneAndNeverHandedToTheChange) {
  std::string fifo = home_.path() + "/fifo.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = home_.path() + "/folder.dat";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::string big = home_.path() + "/big.dat";
  // One byte over the limit, 1048577 against 1048576, the smallest size that has to be refused.
  std::string bigBytes(kCap + 1, 'b');
  ASSERT_TRUE(WriteFileAtomic(big, bigBytes));
  struct Case {
    std::string path;
    int error;
  };
  for (const Case& c : {Case{fifo, EINVAL}, Case{folder, EINVAL}, Case{big, EFBIG}}) {
    bool called = false;
    errno = 0;
    EXPECT_FALSE(UpdateFileLocked(
        c.path,
        [&](std::string& bytes) {
          called = true;
          bytes = "x";
          return true;
        },
        options_))
        << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_FALSE(called) << c.path;
  }
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  // The kind of file is checked because an atomic write would have put a regular file in its
  // place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::string bytes;
  ASSERT_TRUE(ReadFile(big, kCap + 1, bytes));
  EXPECT_EQ(bytes, bigBytes);
}

TEST_F(LockedFile, AChangeThatWouldOutgrowTheCapIsRefused) {
  Put("small\n");
  // "small" and its newline take 6 bytes. The first line would add 16 and make 22, over the limit;
  // "fit" adds 4 and lands on 10, which is still allowed.
  options_.maxBytes = 10;
  errno = 0;
  EXPECT_FALSE(AddLine(path_, "too long to fit", options_));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(Contents(), "small\n");
  EXPECT_TRUE(AddLine(path_, "fit", options_));  // exactly 10 bytes
}

TEST_F(LockedFile, WritesOnlyWhatChanged) {
  Put("same\n");
  struct stat before {};
  // An atomic write puts a new file under the name, so an unchanged inode number later shows that
  // no write took place.
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  EXPECT_TRUE(UpdateFileLocked(
      path_, [](std::string&) { return true; }, options_));
  errno = 0;
  EXPECT_FALSE(UpdateFileLocked(
      path_,
      [](std::string& bytes) {
        bytes = "abandoned";
        // A change that gives up can say why through errno, and the value must survive the release
        // of the lock.
        errno = ENOENT;
        return false;
      },
      options_));
  EXPECT_EQ(errno, ENOENT);  // as the change left it
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // never replaced
  EXPECT_EQ(Contents(), "same\n");

  // Nothing to write makes no file either.
  std::string absent = home_.path() + "/absent.dat";
  EXPECT_TRUE(UpdateFileLocked(
      absent, [](std::string&) { return true; }, options_));
  EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST_F(LockedFile, ModesFoldersAndLeftovers) {
  // An unusual mode, so that a match must come from the option and not from a common default.
  options_.newFileMode = 0604;
  ASSERT_TRUE(AddLine(path_, "first", options_));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  // Differs from newFileMode, so the next update shows which of the two wins.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(AddLine(path_, "second", options_));
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its mode

  // A crashed writer's temporary file goes with the next change.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Reaping the child leaves a process id that no running process holds, so the file named after
  // it below counts as abandoned.
  waitpid(gone, nullptr, 0);
  std::string stray = home_.path() + "/.shared.dat.tmp-" + std::to_string(gone) + "-abcdef";
  std::ofstream(stray) << "partial";
  ASSERT_TRUE(AddLine(path_, "third", options_));
  EXPECT_FALSE(std::filesystem::exists(stray));

  errno = 0;
  // Missing parent folders are not created for the caller; the update fails instead.
  EXPECT_FALSE(AddLine(home_.path() + "/no/folder/x.dat", "x", options_));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace platform
