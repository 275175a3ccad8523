// Telling the notifier libraries of operations and of changes to the users.
#include <cstdint>
#include <vector>

#include "manager/app/tandry_app.h"
#include "manager/session/manager_results.h"
#include "manager/strings/tdlang_ids.h"

namespace app {

namespace {
using notifiers::NOTIFIER_SYNC_ENDED;
using notifiers::NOTIFIER_SYNC_FAILED;
using notifiers::NOTIFIER_SYNC_OK;
using notifiers::NOTIFIER_SYNC_STARTED;
using notifiers::NOTIFIER_UPDATE_USER;

// Taken before the walk: selecting an account reloads the database.
std::vector<uint32_t> AccountIds(CUserMgr* users) {
  // A missing user manager gives an empty list, so the callers' loops simply do nothing.
  std::vector<uint32_t> ids;
  if (users == nullptr) return ids;
  CUser* account = nullptr;
  for (int32_t r = users->GetFirst(account); r == kUserMgrOk && account != nullptr;
       r = users->GetNext(account))
    ids.push_back(account->GetId());
  return ids;
}

int32_t EndCode(bool endedWell) {
  return endedWell ? NOTIFIER_SYNC_ENDED : NOTIFIER_SYNC_FAILED;
}

int32_t AsArgument(uint32_t id) {
  return static_cast<int32_t>(id);
}
}  // namespace

// Loads each library and leaves it loaded for the started and ended notices that follow. The first
// answer of 0 is a refusal and ends the round, with the later notifiers neither loaded nor asked.
SyncResult CTandryApp::NotifySyncOK() {
  for (auto& notifier : notifiers_) {
    notifier->LoadNotifier();
    if (notifier->Notify(NOTIFIER_SYNC_OK, 0) == 0) {
      LogVerbose(Filled(IDS_NOTIFIER_SYNC_OK_FAILED, {notifier->path()}));
      return SR_MGR_NOTIFIER;
    }
  }
  return 0;
}

// Does no loading itself, so NotifySyncOK has to come first. Without a current user it reports the
// same result as a refusal.
SyncResult CTandryApp::NotifySyncStarted() {
  if (currentUser_ == nullptr) return SR_MGR_NOTIFIER;
  const int32_t id = AsArgument(currentUser_->GetId());
  for (auto& notifier : notifiers_) {
    if (notifier->Notify(NOTIFIER_SYNC_STARTED, id) == 0) {
      LogVerbose(Filled(IDS_NOTIFIER_SYNC_STARTED_FAILED, {notifier->path()}));
      return SR_MGR_NOTIFIER;
    }
  }
  return 0;
}

SyncResult CTandryApp::NotifySyncEnded(bool endedWell) {
  if (currentUser_ == nullptr) {
    // The query's libraries go all the same.
    notifiers_.FreeAll();
    return SR_MGR_NOTIFIER;
  }
  const int32_t id = AsArgument(currentUser_->GetId());
  for (auto& notifier : notifiers_) {
    // The answer is ignored: at the end nothing can be refused, and each library is freed right
    // after its notice.
    notifier->Notify(EndCode(endedWell), id);
    notifier->FreeNotifier();
  }
  return 0;
}

// Stands apart from an operation: each library is loaded, told and freed in turn.
SyncResult CTandryApp::NotifyUserUpdate() {
  SyncResult result = 0;
  for (auto& notifier : notifiers_) {
    notifier->LoadNotifier();
    if (notifier->Notify(NOTIFIER_UPDATE_USER, 0) == 0) {
      LogVerbose(Filled(IDS_NOTIFIER_UPDATE_USER_FAILED, {notifier->path()}));
      result = SR_MGR_NOTIFIER;
    }
    // Comes before the break, so a refusing library is freed as well.
    notifier->FreeNotifier();
    if (result != 0) break;
  }
  return result;
}

// Goes through the accounts until one is refused. With accounts 1, 2 and 3 and a refusal at 3,
// accounts 1 and 2 are reported as failed to every notifier, then 3. With no accounts the result
// is 0.
SyncResult CTandryApp::NotifyStartedForAllUsers() {
  SyncResult result = 0;
  std::vector<uint32_t> started;
  uint32_t refused = 0;
  for (uint32_t id : AccountIds(userMgr_.get())) {
    SelectUserById(id);
    result = NotifySyncStarted();
    if (result != 0) {
      refused = id;
      break;
    }
    started.push_back(id);
  }
  if (result == 0) return result;
  // Whoever was told an account's operation started hears that it failed.
  for (uint32_t id : started) {
    if (SelectUserById(id) == nullptr) continue;
    for (auto& notifier : notifiers_) notifier->Notify(NOTIFIER_SYNC_FAILED, AsArgument(id));
  }
  // The refused account comes last because NotifySyncEnded also frees the libraries, which the
  // loop above still needs.
  SelectUserById(refused);
  NotifySyncEnded(false);
  return result;
}

SyncResult CTandryApp::NotifyEndedForAllUsers(bool endedWell) {
  for (uint32_t id : AccountIds(userMgr_.get())) {
    if (SelectUserById(id) == nullptr) {
      // An account that can no longer be selected ends the round early, but the libraries are
      // still freed.
      notifiers_.FreeAll();
      return SR_MGR_NOTIFIER;
    }
    for (auto& notifier : notifiers_) notifier->Notify(EndCode(endedWell), AsArgument(id));
  }
  // Freed once after the walk, since each account's notice goes to all of them.
  notifiers_.FreeAll();
  return 0;
}

}  // namespace app
