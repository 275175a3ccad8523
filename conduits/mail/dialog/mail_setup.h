// Mail Setup: finding and running the setup tool that writes the Mail section
// of a user's sync.ini. The tool is started as a program with an argument
// list, never through a shell, and waited for.
#pragma once

#include <string>
#include <string_view>

// The setup tool's file name in the installation's program folder.
inline constexpr const char* kMailSetupProgram = "quillset";
// While it runs the tool holds an flock on this file under the runtime
// folder; a second setup is refused meanwhile.
inline constexpr const char* kMailSetupLockName = "quillset.lock";
std::string MailSetupLockPath();

// Where the tool is looked for, in order: beside the users' folder (the user
// folder cut before its last separator), then in the folder of the "Core"
// value Path, then beside the manager program ("Core" TandryPath); the last
// is taken without a check.
std::string FindMailSetupProgram(std::string_view userFolder);
// True while a setup tool holds the lock.
bool MailSetupRunning();

// The setup tool's hold on the lock, for as long as it runs.
class MailSetupLock {
 public:
  MailSetupLock() = default;
  ~MailSetupLock();
  MailSetupLock(const MailSetupLock&) = delete;
  MailSetupLock& operator=(const MailSetupLock&) = delete;
  // False, with errno, when another setup holds it (EWOULDBLOCK) or the
  // lock file cannot be made.
  bool Take();

 private:
  int fd_ = -1;
};

// Runs program with "/C" and the user folder as its arguments and waits for
// it: its exit code (128 + the signal for one that was killed), or -1 when it
// could not be started.
int RunMailSetupProgram(const std::string& program, const std::string& userFolder);
