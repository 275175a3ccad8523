/*
 * Runs the single-instance check against real processes: a forked child plays the first instance
 * while the test process plays a later one, or takes over after the child was killed. Two pipes
 * keep them in step, one saying that the child's server is up and one carrying the message it
 * received. The last test stays in one process and spoils the runtime folder or the lock to see
 * the check report itself unavailable. Child processes leave through _exit, so they run neither
 * the remaining tests nor the destructors of objects copied by the fork.
 */
#include "manager/instance/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manager/instance/tests/socket_test_util.h"
#include "platform/files/paths.h"
#include "tests/support/temp_home.h"

namespace instance {
namespace {

namespace fs = std::filesystem;
using instance_test::RunUntil;

// A pipe the child reports on; reads wait at most a few seconds.
class Pipe {
 public:
  // If no pipe can be made, both ends are -1; poll ignores a negative descriptor, so Read times
  // out and returns false.
  Pipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Write(const void* data, size_t size) {
    // Runs in the child, where a failed assertion would not reach the parent; code 90 differs from
    // the child's own codes 0 to 3.
    if (write(fds_[1], data, size) != static_cast<ssize_t>(size)) _exit(90);
  }
  // Both processes keep both ends open, so a child that dies early causes no end of file here; the
  // timeout is what ends the wait.
  bool Read(void* data, size_t size, int timeoutMs = 10000) {
    pollfd p{fds_[0], POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && read(fds_[0], data, size) == static_cast<ssize_t>(size);
  }

 private:
  int fds_[2];
};

void Quiet(const std::string&) {}

// The first instance in a child process: it serves its command socket until
// the first message arrives, reports that message, and ends (normally, or
// killed when stayUntilKilled).
pid_t StartFirstInstance(Pipe& ready, Pipe& report, bool stayUntilKilled = false) {
  // The parent returns at once with the child's pid; everything below runs in the child and does
  // not return.
  pid_t pid = fork();
  if (pid != 0) return pid;
  platform::MessageLoop loop;
  SingleInstance first(Quiet);
  if (first.Check() != SingleInstance::Outcome::kFirst) _exit(1);
  // Starts with values that no test expects, so a report sent without a message cannot pass for a
  // ping, whose wParam and lParam are 0.
  ManagerMessage got{0, 0xFFFFFFFF, -1};
  bool seen = false;
  if (!first.StartCommandServer(loop, [&](const ManagerMessage& m) {
        got = m;
        seen = true;
        return int32_t(WM_MANAGER_COMMAND);
      })) {
    _exit(2);
  }
  char r = 'r';
  // Written only once the server has started, so a parent that has read this byte can connect
  // without retrying.
  ready.Write(&r, 1);
  while (stayUntilKilled) loop.RunOnce(-1);
  RunUntil(loop, [&] { return seen; });
  report.Write(&got, sizeof got);
  // _exit runs no destructors, so the clean end that removes the socket has to be asked for here.
  first.Close();
  _exit(seen ? 0 : 3);
}

// Folds both ways of ending into one number: a normal exit gives its code, a signal gives 100 plus
// its number, so SIGKILL (9) becomes 109.
int ExitCodeOf(pid_t pid) {
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(SingleInstance, SecondInstanceSeesTheFirstAndPingsIt) {
  testsupport::TempHome home;
  Pipe ready, report;
  pid_t first = StartFirstInstance(ready, report);
  char r;
  ASSERT_TRUE(ready.Read(&r, 1));

  SingleInstance second(Quiet);
  // True means that another instance runs; the ping read from the report pipe below shows that the
  // call also contacted it.
  EXPECT_TRUE(CheckSingleInstance(second));
  ManagerMessage got{};
  ASSERT_TRUE(report.Read(&got, sizeof got));
  EXPECT_EQ(got.message, 0xBEC5u);
  EXPECT_EQ(got.wParam, 0u);
  EXPECT_EQ(got.lParam, 0);
  EXPECT_EQ(ExitCodeOf(first), 0);

  platform::MessageLoop loop;
  EXPECT_FALSE(second.StartCommandServer(loop, {}));  // the second serves nothing
  // The first closed cleanly: its socket is gone, and the next one is first.
  EXPECT_FALSE(fs::exists(fs::symlink_status(CommandSocketPath())));
  SingleInstance next(Quiet);
  EXPECT_EQ(next.Check(), SingleInstance::Outcome::kFirst);
}

TEST(SingleInstance, ACrashedInstanceLeavesTheWayFree) {
  testsupport::TempHome home;
  Pipe ready, report;
  pid_t crashed = StartFirstInstance(ready, report, /*stayUntilKilled=*/true);
  char r;
  ASSERT_TRUE(ready.Read(&r, 1));
  {
    // Confirms that the child really holds the lock before it is killed; otherwise the later
    // kFirst would prove nothing.
    SingleInstance meanwhile(Quiet);
    EXPECT_EQ(meanwhile.Check(), SingleInstance::Outcome::kAnotherRuns);
  }
  kill(crashed, SIGKILL);
  EXPECT_EQ(ExitCodeOf(crashed), 100 + SIGKILL);
  ASSERT_TRUE(fs::is_socket(CommandSocketPath()));  // left behind

  platform::MessageLoop loop;
  SingleInstance now(Quiet);
  ASSERT_EQ(now.Check(), SingleInstance::Outcome::kFirst);
  std::vector<ManagerMessage> seen;
  // The dead child's socket file is still at the path, so starting the server has to cope with an
  // existing one.
  ASSERT_TRUE(now.StartCommandServer(loop, [&](const ManagerMessage& m) {
    seen.push_back(m);
    return int32_t(-1);
  }));
  // The client waits for its answer while this process must run the loop that gives it, so the two
  // need separate processes.
  pid_t client = fork();
  if (client == 0) {
    std::optional<int32_t> answer = SendToFirstInstance(MGRCMD_SESSION_QUERY, 0);
    // An empty optional is not equal to -1, so a missing answer ends with 1 just as a wrong one
    // does.
    _exit(answer == -1 ? 0 : 1);
  }
  int status = -1;
  // WNOHANG lets the loop keep serving between looks at the child. RunUntil calls the condition
  // once more after it succeeded, when the child is already reaped and waitpid fails, so its
  // result is not used; status keeps the value from the successful call.
  RunUntil(loop, [&] { return waitpid(client, &status, WNOHANG) == client; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wParam, 2u);
}

TEST(SingleInstance, ARuntimeFolderOrLockThatIsNotOursIsNotUsed) {
  testsupport::TempHome home;
  const std::string run = platform::RuntimeDir();
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* logged;
  };
  for (const Case& c : {
           Case{"open folder",
                [&] {
                  mkdir(run.c_str(), 0700);
                  chmod(run.c_str(), 0755);
                },
                "open to others"},
           Case{"linked folder",
                [&] {
                  fs::create_directory(home.path() + "/real");
                  chmod((home.path() + "/real").c_str(), 0700);
                  fs::create_directory_symlink(home.path() + "/real", run);
                },
                "symbolic link"},
           Case{"linked lock",
                [&] {
                  mkdir(run.c_str(), 0700);
                  fs::create_symlink(home.path() + "/elsewhere", InstanceLockPath());
                },
                "cannot open"},
       }) {
    // Clears the previous case's folder; for a link this removes the link and leaves its target.
    fs::remove_all(run);
    c.make();
    std::vector<std::string> logged;
    SingleInstance instance([&](const std::string& text) { logged.push_back(text); });
    EXPECT_EQ(instance.Check(), SingleInstance::Outcome::kUnavailable) << c.name;
    // One failed check logs exactly one line, so the reason is neither lost nor repeated.
    ASSERT_EQ(logged.size(), 1u) << c.name;
    EXPECT_NE(logged[0].find(c.logged), std::string::npos) << c.name << ": " << logged[0];
    platform::MessageLoop loop;
    EXPECT_FALSE(instance.StartCommandServer(loop, {})) << c.name;
    EXPECT_FALSE(fs::exists(home.path() + "/elsewhere")) << c.name;
    EXPECT_FALSE(fs::exists(home.path() + "/real/TandryMutex.lock")) << c.name;
    // The sending side must get no answer from such a folder either.
    EXPECT_FALSE(SendToFirstInstance(MGRCMD_PING, 0, 1000)) << c.name;
  }
  fs::remove_all(run);
  SingleInstance instance(Quiet);
  EXPECT_FALSE(CheckSingleInstance(instance));  // unavailable counts as first: the program runs
}

}  // namespace
}  // namespace instance
