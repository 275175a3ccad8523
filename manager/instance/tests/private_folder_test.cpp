/*
 * Exercises the two file system guards behind the single instance: a folder closed to everyone but
 * its owner, and a lock file with one holder. Each test builds its paths in a temporary home, puts
 * something acceptable or unacceptable there, and checks both the verdict and what is left on
 * disk. Refusals must leave the offending object as it was, and several tests also compare the
 * reason text. The cases that need a foreign owner run only as root.
 */
#include "manager/instance/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "manager/instance/instance_lock.h"
#include "tests/support/temp_home.h"

namespace instance {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, MadeClosedToOthers) {
  testsupport::TempHome home;
  std::string path = home.path() + "/run/deeper";
  std::string why;
  ASSERT_TRUE(PreparePrivateFolder(path, why)) << why;
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(CheckPrivateFolder(path, why)) << why;
  EXPECT_FALSE(CheckPrivateFolder(home.path() + "/missing", why));  // checking makes nothing
  EXPECT_FALSE(fs::exists(home.path() + "/missing"));
}

TEST(PrivateFolder, AFolderThatIsNotOursAloneIsRefused) {
  testsupport::TempHome home;
  const std::string base = home.path();
  fs::create_directory(base + "/real");
  // The link's target would pass by itself, so the "link" case can be refused only for being a
  // link.
  chmod((base + "/real").c_str(), 0700);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  for (const Case& c : {
           Case{"open",
                [](const std::string& p) {
                  mkdir(p.c_str(), 0700);
                  // The process umask can clear bits from the mode given to mkdir but not from
                  // chmod's, so the exact mode is set in a second step.
                  chmod(p.c_str(), 0755);
                },
                "open to others"},
           Case{"group",
                [](const std::string& p) {
                  mkdir(p.c_str(), 0700);
                  // Mode 0710 gives the group nothing but search permission; a single bit outside
                  // the owner's three is enough for refusal.
                  chmod(p.c_str(), 0710);
                },
                "open to others"},
           Case{"link",
                [&](const std::string& p) { fs::create_directory_symlink(base + "/real", p); },
                "symbolic link"},
           Case{"file", [](const std::string& p) { std::ofstream(p) << "x"; }, "not a folder"},
       }) {
    std::string path = base + "/" + c.name;
    c.make(path);
    std::string why;
    EXPECT_FALSE(PreparePrivateFolder(path, why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  struct stat st {};
  ASSERT_EQ(stat((base + "/open").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // refused, not changed
}

TEST(PrivateFolder, AnotherUsersFolderIsRefused) {
  // Changing a file's owner takes privilege, so an ordinary user's run skips this test instead of
  // failing it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  testsupport::TempHome home;
  std::string path = home.path() + "/theirs";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  std::string why;
  EXPECT_FALSE(PreparePrivateFolder(path, why));
  EXPECT_NE(why.find("belongs to uid 65534"), std::string::npos) << why;
}

TEST(InstanceLockFile, OneHolderAtATime) {
  testsupport::TempHome home;
  std::string path = home.path() + "/TandryMutex.lock";
  std::string why;
  // Both locks live in one process, so the exclusion has to work between two objects and not just
  // between processes; classic POSIX record locks alone would let the second one in.
  InstanceLock first, second;
  EXPECT_EQ(first.Take(path, why), InstanceLock::State::kTaken) << why;
  EXPECT_EQ(second.Take(path, why), InstanceLock::State::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  first.Release();
  // The same object can try again after a refusal, and the file's mode is still 0600 once the lock
  // has changed hands.
  EXPECT_EQ(second.Take(path, why), InstanceLock::State::kTaken) << why;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanceLockFile, ALockPathThatIsNotOursIsRefused) {
  testsupport::TempHome home;
  std::string target = home.path() + "/elsewhere";
  std::string link = home.path() + "/link.lock";
  // The target does not exist: an open that creates files and follows links would make it, which
  // the check after Take would notice.
  fs::create_symlink(target, link);
  std::string folder = home.path() + "/folder.lock";
  fs::create_directory(folder);
  std::string why;
  InstanceLock lock;
  EXPECT_EQ(lock.Take(link, why), InstanceLock::State::kRefused);
  EXPECT_FALSE(fs::exists(target));  // the link was not followed
  EXPECT_EQ(lock.Take(folder, why), InstanceLock::State::kRefused);
  if (geteuid() == 0) {
    std::string theirs = home.path() + "/theirs.lock";
    std::ofstream(theirs) << "";
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(lock.Take(theirs, why), InstanceLock::State::kRefused);
    EXPECT_NE(why.find("not a lock file of ours"), std::string::npos) << why;
  }
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace instance
