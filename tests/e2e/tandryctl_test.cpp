// tandryctl against the real tandry: each command reaches the running
// manager over its private command socket and its answer is printed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// status stays -1 when there is no exit code to give: the pipe could not be opened, or the shell
// was ended by a signal.
struct CtlRun {
  int status = -1;
  std::string out;
};

// Runs the tool through the shell, and args is pasted in unquoted so that the shell splits it:
// "custom 300" becomes two arguments, an empty string none. Error output is thrown away, so out
// holds standard output alone.
CtlRun Tandryctl(const std::string& args) {
  CtlRun run;
  const std::string command = std::string(TANDRYCTL_PROGRAM) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // Closed only after reading to the end: pclose waits for the child, which could otherwise block
  // on a full pipe.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// No connection kind: nothing listens but the command socket.
void NoConnections() {
  // Both tests with a running manager call this before Start, so the kinds are already off when
  // the program comes up.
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

  // One process serves the whole table in order. A name and a number can give the same answer, as
  // ping and 0 do, and the newline is part of what is compared.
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
    // Zero says that the command was answered, whatever the answer: reload-settings prints -1 and
    // still ends with 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
  }
  // The account commands found no account.
  EXPECT_TRUE(tandry.WaitForStderr("There are no users in the database.", 5)) << tandry.Stderr();

  // The socket is the user's alone.
  struct stat folder {
  }, socket{};
  // lstat does not follow links, so a symbolic link in either place would fail the type checks
  // below.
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
  // The answer to exit can arrive while the process is still closing, so its end is waited for.
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tandry.Running(); }, 10));
  EXPECT_EQ(tandry.Stop(), 0);
  EXPECT_EQ(tandry.Stderr().find("Exit Tandry Manager"), std::string::npos) << tandry.Stderr();
  EXPECT_EQ(Tandryctl("ping").status, 1);
}

// Only the outcome of the connect counts: the connection is closed at once with nothing sent. A
// socket that cannot be made also reads as no answer.
bool TcpPortAnswers(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return connected;
}

// The Setup sheet opened from outside, worked by the front-end's script: its
// OK writes what was chosen and re-creates the transports, which brings in
// the network kind that was turned on meanwhile.
TEST(Tandryctl, SetupWorkedByTheScriptWritesItsValuesAndStartsTheNetworkListener) {
  testsupport::TempHome home;
  NoConnections();
  e2e::TandryProcess tandry;
  // Manual start, then OK.
  ASSERT_TRUE(tandry.Start({"press 393", "press 1"}));
  ASSERT_TRUE(tandry.WaitReady());
  // Nobody listens yet, so an answer further down comes from what setup did.
  EXPECT_FALSE(TcpPortAnswers(e2e::kTandryTcpPort));

  platform::SettingsStore& settings = platform::SettingsStore::ForCurrentUser();
  ASSERT_TRUE(settings.SetNumber(startup::ManagerKey(), "Network", 1));
  const CtlRun run = Tandryctl("setup");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0\n");
  EXPECT_TRUE(e2e::WaitUntil([] { return TcpPortAnswers(e2e::kTandryTcpPort); }, 10))
      << tandry.Stderr();
  // tandry wrote these values from its own process, so this one's store is read anew before the
  // checks.
  ASSERT_TRUE(settings.Reload());
  EXPECT_EQ(settings.GetNumber(startup::ManagerKey(), "Activity"), 2u);
  EXPECT_EQ(settings.GetText(startup::ManagerKey(), "ModemInitString"), "AT&F&B1&H1&R2S0=1M1L0");
  EXPECT_NE(tandry.Stderr().find("ui: dialog \"Setup\""), std::string::npos) << tandry.Stderr();
  EXPECT_EQ(tandry.Stderr().find("did not fit"), std::string::npos) << tandry.Stderr();

  EXPECT_EQ(Tandryctl("exit").out, "48837\n");
  ASSERT_TRUE(e2e::WaitUntil([&] { return !tandry.Running(); }, 10));
  EXPECT_EQ(tandry.Stop(), 0);
}

// No manager runs here. Mistaken command lines still end with 2 rather than 1, so they are told
// apart before the lack of a manager counts.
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
