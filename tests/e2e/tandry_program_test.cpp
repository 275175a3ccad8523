// The real tandry program, started with a home of its own: it runs without a
// serial device, a second start pings it and ends at once, SIGTERM ends it
// cleanly with its lock released.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "manager/instance/manager_command.h"
#include "manager/instance/single_instance.h"
#include "manager/startup/manager_settings.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int err = -1;  // its standard error
};

Child Start() {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    unsetenv("TANDRY_UI_QUIET");
    // The serial transport writes its thresholds file in the current folder.
    if (const char* home = getenv("TANDRY_HOME"); home == nullptr || chdir(home) != 0) _exit(126);
    execl(TANDRY_PROGRAM, TANDRY_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  child.err = fds[0];
  return child;
}

// Reads the child's standard error until it holds text or seconds pass.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The exit status, or null when it still runs after seconds.
std::optional<int> WaitExit(pid_t pid, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() > deadline) return std::nullopt;
    usleep(20000);
  }
}

bool LockIsFree() {
  const int fd = open(instance::InstanceLockPath().c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST(TandryProgram, RunsWithoutASerialDeviceAnswersASecondStartAndEndsOnSigterm) {
  testsupport::TempHome home;
  const std::string port = home.path() + "/no-such-tty";
  ASSERT_TRUE(platform::SettingsStore::ForCurrentUser().SetText(startup::ManagerKey(),
                                                                "DirectComPort", port));
  Child first = Start();
  std::string err;
  // The headless front-end writes the box of the port that cannot open.
  EXPECT_TRUE(ReadUntil(first.err, err, "Could not open port " + port, 20)) << err;
  EXPECT_FALSE(WaitExit(first.pid, 1).has_value()) << "it ended: " << err;

  const auto began = Clock::now();
  Child second = Start();
  EXPECT_EQ(WaitExit(second.pid, 10), std::optional<int>(0));
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
  close(second.err);
  // The first still runs and answers.
  EXPECT_EQ(instance::SendToFirstInstance(instance::MGRCMD_PING, 0),
            std::optional<int32_t>(0xBEC5));
  EXPECT_FALSE(LockIsFree());

  ASSERT_EQ(kill(first.pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(first.pid, 10), std::optional<int>(0));
  close(first.err);
  EXPECT_TRUE(LockIsFree());
  EXPECT_FALSE(instance::SendToFirstInstance(instance::MGRCMD_PING, 0, 1000).has_value());
}

TEST(TandryProgram, SigintShutsDownTheSameWay) {
  testsupport::TempHome home;
  ASSERT_TRUE(
      platform::SettingsStore::ForCurrentUser().SetNumber(startup::ManagerKey(), "Local", 0));
  Child first = Start();
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!instance::SendToFirstInstance(instance::MGRCMD_PING, 0, 500).has_value() &&
         Clock::now() < deadline)
    usleep(50000);
  ASSERT_EQ(kill(first.pid, SIGINT), 0);
  EXPECT_EQ(WaitExit(first.pid, 10), std::optional<int>(0));
  close(first.err);
  EXPECT_TRUE(LockIsFree());
}

}  // namespace
