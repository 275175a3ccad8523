/*
 * Finds the mail setup tool, tells whether one is already open, and runs it to its end. An
 * exclusive flock on a file in the runtime folder marks a running tool: a MailSetupLock holds it,
 * and MailSetupRunning merely probes it.
 */
#include "conduits/mail/dialog/mail_setup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"

extern char** environ;

namespace {

std::string CoreKey() {
  return std::string(platform::kSuiteKey) + "\\Core";
}

// The text before its last separator; all of it when it has none.
std::string CutBeforeLast(std::string path) {
  if (const size_t slash = path.rfind('/'); slash != std::string::npos) path.resize(slash);
  return path;
}

std::string InFolder(const std::string& folder) {
  return folder + "/" + kMailSetupProgram;
}

}  // namespace

std::string MailSetupLockPath() {
  return platform::JoinPath(platform::RuntimeDir(), kMailSetupLockName);
}

// Looks beside the user folder, then in the "Path" setting, then beside "TandryPath". The last
// candidate is returned without a check, so the program may not exist; running it then gives -1.
std::string FindMailSetupProgram(std::string_view userFolder) {
  std::string folder = platform::NormalizeSeparators(userFolder);
  // Without this, cutting "/d/ann/" would leave "/d/ann" instead of "/d".
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string program = InFolder(CutBeforeLast(folder));
  if (platform::FileExists(program)) return program;
  platform::SettingsStore& store = platform::SettingsStore::ForCurrentUser();
  const std::string path = platform::NormalizeSeparators(store.GetText(CoreKey(), "Path", ""));
  if (!path.empty()) {
    program = InFolder(path);
    if (platform::FileExists(program)) return program;
  }
  return InFolder(
      CutBeforeLast(platform::NormalizeSeparators(store.GetText(CoreKey(), "TandryPath", ""))));
}

bool MailSetupRunning() {
  // Opened without O_CREAT: no lock file means no tool has taken the lock.
  const int fd = open(MailSetupLockPath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  const bool held = result != 0 && errno == EWOULDBLOCK;
  close(fd);  // lets go of the probe's own lock
  return held;
}

MailSetupLock::~MailSetupLock() {
  if (fd_ >= 0) close(fd_);
}

// Taking it twice is harmless. The lock lasts until the descriptor is closed; the file itself
// stays behind.
bool MailSetupLock::Take() {
  if (fd_ >= 0) return true;
  if (!platform::MakeDirs(platform::RuntimeDir())) return false;
  const int fd = open(MailSetupLockPath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    // close may change errno, and the caller should see why flock failed.
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  return true;
}

// Waits for the tool. A tool ended by a signal gives 128 plus its number, so signal 9 gives 137.
int RunMailSetupProgram(const std::string& program, const std::string& userFolder) {
  // An argument list, never a command line: the folder may hold anything.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("/C"),
                             const_cast<char*>(userFolder.c_str()), nullptr};
  pid_t pid = 0;
  if (program.empty() ||
      posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
