// The users' base directory and the user database.
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "manager/app/tandry_app.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/condreg.h"

namespace app {
namespace {

bool IsFolder(const std::string& path) {
  return !path.empty() && access(path.c_str(), F_OK) == 0;
}

std::string CoreDirectory() {
  char buffer[261];
  int32_t size = sizeof buffer;
  if (GetCoreDirectory(buffer, &size) == CONDREG_OK && IsFolder(buffer))
    return platform::NormalizeSeparators(buffer);
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

}  // namespace

bool CTandryApp::LoadUsers() {
  usersBase_ = CoreDirectory();
  if (usersBase_.empty() || usersBase_.back() != '/') usersBase_ += '/';
  if (userMgr_)
    userMgr_->ClearUsers();
  else
    userMgr_ = std::make_unique<CUserMgr>();
  const int32_t loaded = userMgr_->Load(usersBase_);
  CUser* first = nullptr;
  // A users.dat that could not be read whole may still hold accounts: the
  // first account then waits for a start that can read it.
  const bool readWhole = loaded == kUserMgrOk ||
                         (loaded == kUserMgrFileError &&
                          access((usersBase_ + "users.dat").c_str(), F_OK) != 0 && errno == ENOENT);
  if (readWhole && userMgr_->GetFirst(first) != kUserMgrOk) {
    platform::SettingsStore& settings = platform::SettingsStore::ForCurrentUser();
    const std::string setup = std::string(platform::kSuiteKey) + "\\Setup";
    const std::string name = settings.GetText(setup, "NewUser", "");
    settings.DeleteKey(setup);
    if (!name.empty()) {
      if (userMgr_->AddUser(std::make_unique<CUser>(name, 0)) == kUserMgrOk) {
        userMgr_->Save();
        // The notifier libraries hear of it, at start-up once they are loaded.
        if (notifiersLoaded_)
          NotifyUserUpdate();
        else
          accountMadeAtStart_ = true;
      }
      LogVerbose("Account " + name + " created at start-up");
    }
  }
  currentUser_ = nullptr;
  return true;
}

}  // namespace app
