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

// Runs program with "/C" and the user folder as its arguments and waits for
// it: its exit code, or -1 when it could not be started (or was killed).
int RunMailSetupProgram(const std::string& program, const std::string& userFolder);
