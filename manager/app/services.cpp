// The small services other parts of the manager use.
#include <dlfcn.h>

#include "manager/app/tandry_app.h"
#include "manager/startup/last_sync.h"
#include "manager/startup/startup_shortcut.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "suite/tdlog/tdlog.h"

namespace app {
namespace {

std::string PreferencesKey() {
  return std::string(platform::kSuiteKey) + "\\Preferences";
}

// By full path from the installation's plug-in folder only: never the
// current folder or a search path.
void* OpenSessionLibrary(const char* fileName) {
  const std::string path = platform::JoinPath(platform::PluginDir(), fileName);
  if (!platform::FileExists(path)) return nullptr;
  // RTLD_NOW resolves the library's functions here, so one that lacks a symbol gives null at
  // loading and does not fail in mid-session. RTLD_LOCAL keeps its symbols out of the lookup for
  // libraries loaded later.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

std::string CTandryApp::GetLastSyncText() const {
  return startup::GetLastSyncText();
}
bool CTandryApp::RecordLastSync(time_t when) {
  return startup::RecordLastSync(when);
}
int32_t CTandryApp::GetActivity() const {
  return startup::GetActivity();
}
bool CTandryApp::SetActivity(int32_t value) {
  return startup::SetActivity(value);
}

std::string CTandryApp::GetLastUserName() const {
  return platform::SettingsStore::ForCurrentUser().GetText(PreferencesKey(), "LastUserName", "");
}

bool CTandryApp::SetLastUserName(const std::string& name) {
  return platform::SettingsStore::ForCurrentUser().SetText(PreferencesKey(), "LastUserName", name);
}

// Any "Entries" value other than 0 sets bit 0 of flashFlags_; a missing one counts as 0 and clears
// it. The other bits are kept.
void CTandryApp::ReadFlashMode() {
  const std::string key = std::string(platform::kSuiteKey) + "\\FlashID";
  if (platform::SettingsStore::ForCurrentUser().GetNumber(key, "Entries", 0) != 0)
    flashFlags_ |= 1u;
  else
    flashFlags_ &= ~1u;
}

// Loading returns the rowtab21_ handle, or -1 without it; a missing vdcmn21_ does not show in the
// result. A library already open is not opened again, so one unload balances repeated loads.
// Unloading returns what dlclose gave for rowtab21_, or 0 if it was not open.
intptr_t CTandryApp::LoadSessionLibraries(bool load) {
  if (load) {
    if (!vdcmn21_) vdcmn21_ = OpenSessionLibrary("VDCMN21.so");
    if (!rowtab21_) rowtab21_ = OpenSessionLibrary("rowtab21.so");
    return rowtab21_ ? reinterpret_cast<intptr_t>(rowtab21_) : -1;
  }
  if (vdcmn21_) dlclose(vdcmn21_);
  vdcmn21_ = nullptr;
  int result = 0;
  if (rowtab21_) result = dlclose(rowtab21_);
  rowtab21_ = nullptr;
  return result;
}

void CTandryApp::LogVerbose(const std::string& text) const {
  if (verbose_ || (debugLevel_ & 0x3) != 0) LogWriteLine(text.c_str(), kLogPlain, 0);
}

void CTandryApp::LeaveModal() {
  // A call without a matching EnterModal leaves the count at zero.
  if (modalCount_ > 0) --modalCount_;
}

}  // namespace app
