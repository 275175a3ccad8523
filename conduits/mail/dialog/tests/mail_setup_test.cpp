// Finding and running the setup tool, and the lock that keeps a second one
// out, between processes.
#include "conduits/mail/dialog/mail_setup.h"

#include <signal.h>

#include <filesystem>
#include <string>

#include "conduits/mail/dialog/tests/mail_dialog_test_support.h"
#include "platform/files/paths.h"
#include "platform/files/tests/child_processes.h"

namespace maildialogtest {
namespace {

using MailSetupTest = MailDialogTest;

TEST_F(MailSetupTest, LooksBesideTheUsersThenInPathThenBesideTheManager) {
  platform::SettingsStore& store = platform::SettingsStore::ForCurrentUser();
  const std::string pathFolder = home_.path() + "/suite";
  const std::string managerFolder = home_.path() + "/bin";
  std::filesystem::create_directories(pathFolder);
  ASSERT_TRUE(store.SetText(CoreKey(), "TandryPath", managerFolder + "/tandry"));
  // Nothing anywhere: beside the manager, unchecked.
  EXPECT_EQ(FindMailSetupProgram(userFolder_), managerFolder + "/quillset");
  ASSERT_TRUE(store.SetText(CoreKey(), "Path", "C:\\nowhere"));
  EXPECT_EQ(FindMailSetupProgram(userFolder_), managerFolder + "/quillset");
  // Path is taken whole, not cut, and may use backslashes.
  WriteAll(pathFolder + "/quillset", "", 0700);
  std::string backslashed = pathFolder;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  ASSERT_TRUE(store.SetText(CoreKey(), "Path", backslashed));
  EXPECT_EQ(FindMailSetupProgram(userFolder_), pathFolder + "/quillset");
  // Beside the users' folder comes first, with or without a final separator.
  WriteAll(usersFolder_ + "/quillset", "", 0700);
  EXPECT_EQ(FindMailSetupProgram(userFolder_), usersFolder_ + "/quillset");
  EXPECT_EQ(FindMailSetupProgram(userFolder_ + "/"), usersFolder_ + "/quillset");
  // A folder of that name is no program.
  std::filesystem::remove(usersFolder_ + "/quillset");
  std::filesystem::create_directories(usersFolder_ + "/quillset");
  EXPECT_EQ(FindMailSetupProgram(userFolder_), pathFolder + "/quillset");
}

TEST_F(MailSetupTest, RunsTheToolWithItsArgumentsAndGivesItsExitCode) {
  const std::string args = home_.path() + "/args";
  const std::string script =
      WriteScript("setup.sh", "printf '%s\\n' \"$@\" > '" + args + "'\nexit 7\n");
  EXPECT_EQ(RunMailSetupProgram(script, "/data/Ann Lee"), 7);
  EXPECT_EQ(ReadAll(args), "/C\n/data/Ann Lee\n");
  EXPECT_EQ(RunMailSetupProgram(WriteScript("ok.sh", "exit 0\n"), userFolder_), 0);
  EXPECT_EQ(RunMailSetupProgram(WriteScript("killed.sh", "kill -9 $$\n"), userFolder_),
            128 + SIGKILL);
  EXPECT_EQ(RunMailSetupProgram(home_.path() + "/missing", userFolder_), -1);
  EXPECT_EQ(RunMailSetupProgram(home_.path(), userFolder_), -1);
  EXPECT_EQ(RunMailSetupProgram("", userFolder_), -1);
}

// Another process holds the lock as a running tool does.
TEST_F(MailSetupTest, TheLockOfARunningToolIsSeenByOtherProcesses) {
  ASSERT_TRUE(platform::MakeDirs(platform::RuntimeDir()));
  EXPECT_FALSE(MailSetupRunning());
  {
    testsupport::LockHolder holder(MailSetupLockPath());
    EXPECT_TRUE(MailSetupRunning());
    MailSetupLock lock;
    EXPECT_FALSE(lock.Take());
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  EXPECT_FALSE(MailSetupRunning());
  MailSetupLock lock;
  EXPECT_TRUE(lock.Take());
  EXPECT_TRUE(lock.Take());  // taking it again keeps it
}

}  // namespace
}  // namespace maildialogtest
