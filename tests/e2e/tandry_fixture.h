// The real tandry program against the simulated handheld: a child process in
// the test's TANDRY_HOME (its current folder too), its standard error kept,
// an optional script for its headless front-end, and the settings that choose
// its connection kinds. The handheld's end of sync is noted on the handheld's
// own thread, so the test waits for it without touching the model early.
//
//   testsupport::TempHome home;
//   e2e::UseNetworkOnly();
//   e2e::TandryProcess tandry;
//   ASSERT_TRUE(tandry.Start({"press 1"}, {"-v"}));
//   ASSERT_TRUE(tandry.WaitReady());
//   ... a handheld connects, e2e::WatchedLayer::WaitSyncEnded ...
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "manager/instance/manager_command.h"
#include "manager/instance/single_instance.h"
#include "manager/startup/manager_settings.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/condreg.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"

namespace e2e {

// Fixed by the network transport; tests that start tandry share a lock on them.
inline constexpr uint16_t kTandryTcpPort = 14238;
inline constexpr int kSessionSeconds = 30;

// True once done() holds, checked every 20 ms for at most seconds.
inline bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A program run to its end by its search path: its exit status, 127 when
// it could not be started, -1 when it did not exit.
inline int RunCommand(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A session needs a conduit: the tests' conduit (sesscond.so), for an
// application the handheld holds only when a test gives it databases.
inline bool RegisterSessionConduit() {
  CondRegConduit conduit{};
  conduit.creator = "memo";
  conduit.kind = CONDREG_KIND_APPLICATION;
  conduit.priority = 2;
  conduit.fileName = "sesscond.so";
  conduit.directory = "memo";
  return RegisterConduit(&conduit) == CONDREG_OK;
}

// Only the network kind: the handheld connects to 127.0.0.1:14238.
inline bool UseNetworkOnly() {
  platform::SettingsStore& s = platform::SettingsStore::ForCurrentUser();
  return RegisterSessionConduit() && s.SetNumber(startup::ManagerKey(), "Network", 1) &&
         s.SetNumber(startup::ManagerKey(), "Local", 0);
}

// Only the direct kind, on the given port (a pseudo terminal's path).
inline bool UseDirectPortOnly(const std::string& port) {
  platform::SettingsStore& s = platform::SettingsStore::ForCurrentUser();
  return RegisterSessionConduit() && s.SetNumber(startup::ManagerKey(), "Local", 1) &&
         s.SetNumber(startup::ManagerKey(), "Network", 0) &&
         s.SetText(startup::ManagerKey(), "DirectComPort", port);
}

// The command layer over a model, behind a handler that notes the end of
// sync as soon as the handheld has answered it.
class WatchedLayer {
 public:
  explicit WatchedLayer(handheld::Model& model) : layer_(model) {}

  handheld::CommandHandler Handler() {
    handheld::CommandHandler inner = layer_.Handler();
    return [this, inner](const handheld::Bytes& request) {
      if (!started_.exchange(true)) firstCommand_ = std::chrono::steady_clock::now();
      handheld::Bytes reply = inner(request);
      if (layer_.model().syncEnded) ended_ = true;
      return reply;
    };
  }
  bool WaitSyncEnded(int seconds = kSessionSeconds) {
    return WaitUntil([this] { return ended_.load(); }, seconds);
  }
  bool ended() const { return ended_.load(); }
  // When the first command arrived; read it once ended() holds.
  std::chrono::steady_clock::time_point firstCommand() const { return firstCommand_; }
  handheld::CommandLayer& layer() { return layer_; }

 private:
  handheld::CommandLayer layer_;
  std::atomic<bool> ended_{false};
  std::atomic<bool> started_{false};
  std::chrono::steady_clock::time_point firstCommand_{};
};

class TandryProcess {
 public:
  TandryProcess() = default;
  ~TandryProcess() { Stop(); }
  TandryProcess(const TandryProcess&) = delete;
  TandryProcess& operator=(const TandryProcess&) = delete;

  // The next Start runs the program inside the network namespace of the open
  // descriptor, with a host name of its own (a UTS namespace of its own).
  void EnterBeforeExec(int netnsFd, std::string hostName) {
    netnsFd_ = netnsFd;
    hostName_ = std::move(hostName);
  }

  // Starts TANDRY_PROGRAM in TANDRY_HOME with the arguments; script lines,
  // when given, go to a file that TANDRY_UI_SCRIPT names.
  bool Start(const std::vector<std::string>& script = {},
             const std::vector<std::string>& args = {}) {
    const char* home = std::getenv("TANDRY_HOME");
    if (home == nullptr || pid_ > 0) return false;
    std::string scriptPath;
    if (!script.empty()) {
      scriptPath = std::string(home) + "/ui-script.txt";
      std::ofstream out(scriptPath, std::ios::trunc);
      for (const std::string& line : script) out << line << "\n";
      if (!out) return false;
    }
    std::vector<std::string> argv = {TANDRY_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // Made before the fork: the child of a threaded process may only exec.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry = *e;
      if (entry.starts_with("TANDRY_UI_QUIET=") || entry.starts_with("TANDRY_UI_SCRIPT=")) continue;
      env.emplace_back(entry);
    }
    if (!scriptPath.empty()) env.push_back("TANDRY_UI_SCRIPT=" + scriptPath);
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // A test that crashes takes its tandry with it.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
      if (netnsFd_ >= 0 && (setns(netnsFd_, CLONE_NEWNET) != 0 || unshare(CLONE_NEWUTS) != 0 ||
                            sethostname(hostName_.data(), hostName_.size()) != 0)) {
        _exit(124);
      }
      dup2(fds[1], STDERR_FILENO);
      // The serial transport keeps its thresholds file beside the data.
      if (chdir(home) != 0) _exit(126);
      execve(TANDRY_PROGRAM, cargv.data(), cenv.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    err_ = fds[0];
    reader_ = std::thread([this] { ReadErr(); });
    return true;
  }

  // Until the running program answers a ping over its command socket: its
  // transports are open by then.
  bool WaitReady(int seconds = 20) {
    return WaitUntil(
               [this] {
                 if (!Running()) return true;
                 return instance::SendToFirstInstance(instance::MGRCMD_PING, 0, 500).has_value();
               },
               seconds) &&
           Running();
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return false;
    }
    return true;
  }

  std::string Stderr() const {
    std::lock_guard hold(lock_);
    return errText_;
  }
  bool WaitForStderr(const std::string& text, int seconds) {
    return WaitUntil([&] { return Stderr().find(text) != std::string::npos; }, seconds);
  }

  // SIGTERM, then SIGKILL after seconds; reaped either way. The exit code,
  // or 128 and the signal.
  std::optional<int> Stop(int seconds = 10) {
    if (Running()) {
      kill(pid_, SIGTERM);
      if (!WaitUntil([this] { return !Running(); }, seconds)) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        exit_ = 128 + SIGKILL;
        pid_ = -1;
      }
    }
    if (reader_.joinable()) reader_.join();  // the pipe closes with the child
    if (err_ >= 0) close(err_), err_ = -1;
    return exit_;
  }

  pid_t pid() const { return pid_; }

 private:
  void ReadErr() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(err_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      std::lock_guard hold(lock_);
      errText_.append(buffer, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int netnsFd_ = -1;
  std::string hostName_;
  std::optional<int> exit_;
  int err_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::string errText_;
};

}  // namespace e2e
