// The crash notice: on the first crash of the process (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE or SIGABRT) the desktop organiser is told with one datagram
// {0xBEC4, 3, 0}, three 32-bit little-endian values, sent to its Unix
// datagram socket; then the signal's default action ends the process. A
// later crash (another thread, or one during the notice) ends the process at
// once with exit status 128 + signal, without a second notice. The handler
// allocates nothing, takes no lock and uses no stdio.
#pragma once

#include <cstdint>
#include <string>

namespace crash {

inline constexpr uint32_t kOrganizerNotice = 0xBEC4;
inline constexpr uint32_t kNoticeCrashed = 3;

// The settings value that names the organiser's socket: "Core" OrganizerSocket.
std::string OrganizerSocketKey();  // kSuiteKey + "\\Core"
inline constexpr const char* kOrganizerSocketValue = "OrganizerSocket";

// Reads the organiser's socket path from the settings now (the handler cannot)
// and installs the handler. Without a usable path (unset, not absolute, too
// long for a socket address) the handler still runs but sends nothing. False
// when the handler could not be installed.
bool InstallCrashNotice();
bool InstallCrashNotice(const std::string& organizerSocket);

// Test seam: called inside the handler after the notice, before the default
// action (a test uses it to crash a second time). Null: none.
using CrashHookForTest = void (*)(int signal);
void SetCrashHookForTest(CrashHookForTest hook);

}  // namespace crash
