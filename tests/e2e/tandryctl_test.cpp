// tandryctl against the real tandry: each command reaches the running
// manager over its private command socket and its answer is printed.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "manager/instance/single_instance.h"
#include "platform/files/paths.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/support/temp_home.h"

namespace {

struct CtlRun {
  int status = -1;
  std::string out;
};

CtlRun Tandryctl(const std::string& args) {
  CtlRun run;
  const std::string command = std::string(TANDRYCTL_PROGRAM) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// No connection kind: nothing listens but the command socket.
void NoConnections() {
  platform::SettingsStore& s = platform::SettingsStore::ForCurrentUser();
  s.SetNumber(startup::ManagerKey(), "Local", 0);
  s.SetNumber(startup::ManagerKey(), "Network", 0);
}

TEST(Tandryctl, EachCommandReachesTheRunningManagerAndItsAnswerIsPrinted) {
  testsupport::TempHome home;
  NoConnections();
  e2e::TandryProcess tandry;
  ASSERT_TRUE(tandry.Start());
  ASSERT_TRUE(tandry.WaitReady());

  struct Case {
    const char* args;
    const char* out;
  } cases[] = {
      {"ping", "48837\n"},
      {"0", "48837\n"},
      {"session-query", "0\n"},
      {"reload-settings", "-1\n"},  // no kind enabled: no transport
      {"setup", "0\n"},
      {"custom 300", "0\n"},
      {"view-log", "0\n"},
      {"file-link 0", "0\n"},
      {"device-arrived", "0\n"},
      {"0x8004", "0\n"},
      {"--timeout 2000 12345", "0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CtlRun run = Tandryctl(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
  }
  // The account commands found no account.
  EXPECT_TRUE(tandry.WaitForStderr("There are no users in the database.", 5)) << tandry.Stderr();

  // The socket is the user's alone.
  struct stat folder {
  }, socket{};
  ASSERT_EQ(lstat(platform::RuntimeDir().c_str(), &folder), 0);
  ASSERT_EQ(lstat(instance::CommandSocketPath().c_str(), &socket), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 0777, 0600u);
  EXPECT_EQ(socket.st_uid, geteuid());

  // Exit ends it without the question.
  const CtlRun exit = Tandryctl("exit");
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(exit.out, "48837\n");
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tandry.Running(); }, 10));
  EXPECT_EQ(tandry.Stop(), 0);
  EXPECT_EQ(tandry.Stderr().find("Exit Tandry Manager"), std::string::npos) << tandry.Stderr();
  EXPECT_EQ(Tandryctl("ping").status, 1);
}

TEST(Tandryctl, HelpAndMistakes) {
  testsupport::TempHome home;
  const CtlRun help = Tandryctl("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* name : {"ping", "exit", "session-query", "reload-settings", "custom", "setup",
                           "view-log", "file-link", "device-arrived", "device-removed"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
  for (const char* wrong : {"", "bogus", "ping 1 2", "custom x", "--timeout", "--frob ping"})
    EXPECT_EQ(Tandryctl(wrong).status, 2) << wrong;
  EXPECT_EQ(Tandryctl("ping").status, 1);  // nobody runs
}

}  // namespace
