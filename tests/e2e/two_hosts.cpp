/*
 * Builds two network namespaces joined by a veth pair and runs one tandry in each. The constructor
 * only picks names and makes the homes; Make does the part that needs root, and Configure and
 * Start then work on one PC at a time. The current PC is process-wide state, held in TANDRY_HOME
 * and the reloaded settings store, so each switch goes through Use. The destructor takes down what
 * was made, also after a Make that failed halfway, and puts the old TANDRY_HOME back.
 */
#include "tests/e2e/two_hosts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "manager/startup/manager_settings.h"
#include "platform/settings/settings_store.h"
#include "transport/tcp/vnrp.h"

namespace e2e {
namespace {

// The exit code of a command, its output thrown away; -1 when it did not run.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // execvp wants writable strings; argv points into this copy, which must not change once the
  // pointers are taken.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    // A program that cannot be executed gives 127, which callers see as a failed command. _exit
    // skips the exit handlers and buffered output inherited from the parent.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Whether a child may take a host name of its own, as each PC's tandry does.
bool CanNameAHost() {
  // Tried in a child, so the new host name and its namespace vanish with it.
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const char name[] = "tandry-probe";
    _exit(unshare(CLONE_NEWUTS) == 0 && sethostname(name, sizeof name - 1) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TwoHosts::TwoHosts() {
  if (const char* home = std::getenv("TANDRY_HOME")) oldHome_ = home, hadHome_ = true;
  // Names of this process: two runs at once do not meet.
  const std::string tag = "tdy" + std::to_string(getpid());
  const char* names[] = {"tandry-relay", "tandry-primary"};
  for (int i = 0; i < 2; ++i) {
    auto pc = std::make_unique<Pc>();
    pc->hostName = names[i];
    pc->address = "10.231.7." + std::to_string(i + 1);
    pc->netns = tag + (i == 0 ? "a" : "b");
    std::string base = std::filesystem::temp_directory_path() / "tandry-pc-XXXXXX";
    // mkdtemp fills in the X's in place; on failure home stays empty, which Make reports.
    if (char* made = mkdtemp(base.data())) pc->home = made;
    pcs_.push_back(std::move(pc));
  }
}

TwoHosts::~TwoHosts() {
  for (auto& pc : pcs_) {
    Use(*pc);  // its ping and its files
    pc->tandry.Stop();
    if (pc->netnsFd >= 0) close(pc->netnsFd);
    // made_ covers both PCs: when only the first namespace was added, the second delete fails and
    // its result is ignored.
    if (made_) Run({"ip", "netns", "del", pc->netns});
    std::error_code ec;
    if (!pc->home.empty()) std::filesystem::remove_all(pc->home, ec);
  }
  if (hadHome_)
    setenv("TANDRY_HOME", oldHome_.c_str(), 1);
  else
    unsetenv("TANDRY_HOME");
  platform::SettingsStore::ForCurrentUser().Reload();
}

bool TwoHosts::Make(std::string* why) {
  const auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (geteuid() != 0)
    return fail("two network namespaces need root; this test runs as another user");
  if (first().home.empty() || second().home.empty()) return fail("no temporary home could be made");
  if (!CanNameAHost()) return fail("a process here cannot take a host name of its own (unshare)");
  for (auto& pc : pcs_) {
    if (Run({"ip", "netns", "add", pc->netns}) != 0)
      return fail("cannot make a network namespace (ip netns add " + pc->netns +
                  " failed): no ip tool, or no permission for namespaces here");
    made_ = true;
  }
  const std::string linkA = first().netns, linkB = second().netns;
  // The pair must exist before its ends get addresses, and new interfaces, loopback included,
  // start down. The /24 puts both addresses in one subnet, so no route has to be added.
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "-n", first().netns, "link", "add", linkA, "type", "veth", "peer", "name", linkB,
       "netns", second().netns},
      {"ip", "-n", first().netns, "addr", "add", first().address + "/24", "dev", linkA},
      {"ip", "-n", second().netns, "addr", "add", second().address + "/24", "dev", linkB},
      {"ip", "-n", first().netns, "link", "set", "lo", "up"},
      {"ip", "-n", second().netns, "link", "set", "lo", "up"},
      {"ip", "-n", first().netns, "link", "set", linkA, "up"},
      {"ip", "-n", second().netns, "link", "set", linkB, "up"},
  };
  for (const auto& step : steps) {
    if (Run(step) != 0) return fail("cannot join the namespaces: " + Joined(step) + " failed");
  }
  for (auto& pc : pcs_) {
    // The descriptor is what setns takes later; close-on-exec keeps it out of the programs started
    // from here.
    pc->netnsFd = open(("/run/netns/" + pc->netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (pc->netnsFd < 0) return fail("cannot open /run/netns/" + pc->netns);
    pc->tandry.EnterBeforeExec(pc->netnsFd, pc->hostName);
  }
  return true;
}

void TwoHosts::Use(Pc& pc) {
  setenv("TANDRY_HOME", pc.home.c_str(), 1);
  platform::SettingsStore::ForCurrentUser().Reload();
}

bool TwoHosts::InNetworkOf(Pc& pc, const std::function<void()>& work) {
  bool entered = false;
  // setns moves only the calling thread: this process stays where it is.
  std::thread inside([&] {
    entered = pc.netnsFd >= 0 && setns(pc.netnsFd, CLONE_NEWNET) == 0;
    if (entered) work();
  });
  // Joined before the return, since the thread writes entered and uses work by reference.
  inside.join();
  return entered;
}

bool TwoHosts::Configure(Pc& pc, bool local, bool network, const std::string& directPort) {
  Use(pc);
  Pc& other = &pc == &first() ? second() : first();
  platform::SettingsStore& s = platform::SettingsStore::ForCurrentUser();
  const std::string key = startup::ManagerKey();
  bool ok = RegisterSessionConduit() && s.SetNumber(key, "Local", local ? 1 : 0) &&
            s.SetNumber(key, "Network", network ? 1 : 0) &&
            s.SetText(ManagerSettingsKey(), kProbeAddressValue, other.address) &&
            s.SetText(ManagerSettingsKey(), "SubnetMask", kMask);
  if (!directPort.empty()) ok = ok && s.SetText(key, "DirectComPort", directPort);
  return ok;
}

// The ping of WaitReady goes through this PC's home, so Use comes first; that home stays current
// after the return.
bool TwoHosts::Start(Pc& pc, const std::vector<std::string>& script,
                     const std::vector<std::string>& args) {
  Use(pc);
  return pc.tandry.Start(script, args) && pc.tandry.WaitReady();
}

}  // namespace e2e
