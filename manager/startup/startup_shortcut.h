// The manager's start at log-in: an autostart entry "Tandry Manager.desktop"
// in platform::AutostartDir(), kept in step with the Activity setting.
#pragma once

#include <cstdint>
#include <string>

namespace startup {

// Activity values: when the manager is meant to run.
enum Activity : int32_t {
  kActivityAlways = 0,         // started at log-in (the autostart entry exists)
  kActivityWithOrganizer = 1,  // available only while the desktop organiser runs
  kActivityManual = 2,
};

// "Core" TandryPath, the manager program's path ('\\' read as '/'); empty when unset.
std::string GetTandryPath();
// AutostartDir()/"Tandry Manager.desktop".
std::string StartupShortcutPath();

// Writes the entry (atomically, its folder made when missing) when
// GetTandryPath() names an existing file that an entry can run unchanged.
// True when the entry was written.
bool CreateStartupShortcut();
// Deletes the entry; true when it is gone (also when there was none).
bool RemoveStartupShortcut();

// "Tandry Manager" Activity (default 0).
int32_t GetActivity();
bool WriteActivity(int32_t value);
// A new value is written; a change to 0 creates the entry, a change from 0
// removes it. Nothing else changes when the value cannot be written (false).
bool SetActivity(int32_t value);

}  // namespace startup
