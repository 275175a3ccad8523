/*
 * Keeps the autostart entry and the Activity setting together. The program path comes from the
 * Core section, goes through DesktopEntryText and is written to the autostart folder; SetActivity
 * decides when that entry is created or removed.
 */
#include "manager/startup/startup_shortcut.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "manager/startup/desktop_entry.h"
#include "manager/startup/manager_settings.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"

namespace startup {
namespace {

constexpr const char* kShortcutName = "Tandry Manager";

platform::SettingsStore& Store() {
  return platform::SettingsStore::ForCurrentUser();
}

}  // namespace

std::string GetTandryPath() {
  return platform::NormalizeSeparators(Store().GetText(CoreKey(), "TandryPath", ""));
}

std::string StartupShortcutPath() {
  return platform::JoinPath(platform::AutostartDir(), std::string(kShortcutName) + ".desktop");
}

bool CreateStartupShortcut() {
  std::string target = GetTandryPath();
  if (!platform::FileExists(target)) return false;
  std::optional<std::string> entry = DesktopEntryText(kShortcutName, target);
  // Null when the path cannot be carried in an entry; nothing has been written yet.
  if (!entry) return false;
  std::string path = StartupShortcutPath();
  // The folder has to exist before the file can be written into it.
  return platform::MakeDirs(platform::DirName(path)) &&
         platform::WriteFileAtomic(path, *entry, 0600);
}

bool RemoveStartupShortcut() {
  // A missing file counts as removed, so repeated calls succeed.
  return unlink(StartupShortcutPath().c_str()) == 0 || errno == ENOENT;
}

int32_t GetActivity() {
  return static_cast<int32_t>(Store().GetNumber(ManagerKey(), "Activity", kActivityAlways));
}

bool WriteActivity(int32_t value) {
  return Store().SetNumber(ManagerKey(), "Activity", static_cast<uint32_t>(value));
}

bool SetActivity(int32_t value) {
  // Read before the write, which replaces it; the old value decides about removal below.
  int32_t old = GetActivity();
  if (value == old) return true;
  if (!WriteActivity(value)) return false;
  // The values differ here, so at most one of these two steps runs.
  if (value == kActivityAlways) CreateStartupShortcut();
  if (old == kActivityAlways) RemoveStartupShortcut();
  return true;
}

}  // namespace startup
