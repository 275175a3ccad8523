// The sync type of one run, from the account's preferences for the conduit,
// the handheld's identity and the entry's default.
#include "manager/conduits/conduit_dll.h"

namespace {

// Account ids from 0 up to and including this one are taken as profiles; 300, for example, is an
// ordinary account.
constexpr uint32_t kHighestProfileId = 255;

// The account's preference for the creator: the temporary one, taken away
// as it is used, or else the permanent one.
bool TakePreference(CUser* account, uint32_t creator, const ConduitHost& host, int32_t& action) {
  if (account == nullptr) return false;
  // The action is copied out before the preference is removed. Only this path changes the account,
  // so only it reports usersChanged; a permanent preference stays for later runs.
  if (account->FindTemporaryPreference(creator, action) >= 0) {
    account->RemoveTemporaryPreference(creator);
    if (host.usersChanged) host.usersChanged();
    return true;
  }
  return account->FindPermanentPreference(creator, action) >= 0;
}

bool IsProfile(const CUser* account) {
  return account != nullptr && account->GetId() <= kHighestProfileId;
}

// A fast sync needs a known handheld that last synchronized with this PC; with no handheld at all
// the answer is slow.
SyncType FastOrSlow(const CHandheldUser* handheld) {
  return handheld != nullptr && handheld->IsLastSyncPC() ? SYNC_FAST : SYNC_SLOW;
}

bool IsSynchronize(int32_t type) {
  return type == SYNC_FAST || type == SYNC_SLOW;
}

}  // namespace

// A preference decides alone, without regard to profile or handheld state. Only without one is the
// entry's default taken and adapted below.
bool CConduitDLL::ChooseSyncType(CHandheldUser* handheld, CUser* account, CUserMgr*,
                                 inventory::CDbGroup*, ConduitRunInfo* run) {
  if (run == nullptr) return false;
  int32_t action = 0;
  if (TakePreference(account, creator(), host(), action)) {
    // A choice that fails must not leave the zeroed record's fast sync.
    run->syncType = SYNC_DO_NOTHING;
    switch (action) {
      case ACTION_SYNCHRONIZE:
        run->syncType = FastOrSlow(handheld);
        return true;
      case ACTION_DESKTOP_OVERWRITES:
        run->syncType = SYNC_DESKTOP_OVERWRITES;
        return true;
      case ACTION_HANDHELD_OVERWRITES:
        run->syncType = SYNC_HANDHELD_OVERWRITES;
        return true;
      case ACTION_DO_NOTHING:
        // Doing nothing is a valid choice here and returns true; the install and backup entries
        // return false for it.
        return true;
      default:
        return false;
    }
  }
  int32_t type = 0;
  GetDefaultSyncType(type);
  // The order matters: a profile is settled before the handheld is looked at, and a missing user
  // id before a newly created account. Except for a handheld with profile data, only fast and slow
  // defaults are changed, so a default such as do nothing survives.
  if (IsProfile(account)) {
    if (IsSynchronize(type)) type = SYNC_DESKTOP_OVERWRITES;
  } else if (handheld != nullptr && handheld->HasNoUserId()) {
    if (handheld->HasProfileData()) type = SYNC_SLOW;
  } else if (handheld != nullptr && handheld->accountCreated()) {
    if (IsSynchronize(type)) type = SYNC_HANDHELD_OVERWRITES;
  } else if (IsSynchronize(type)) {
    // The default only says that a synchronization is wanted; whether it is fast or slow is
    // decided afresh, so a slow default can become fast.
    type = FastOrSlow(handheld);
  }
  run->syncType = static_cast<SyncType>(type);
  return true;
}

bool CInstallConduitDLL::ChooseSyncType(CHandheldUser*, CUser* account, CUserMgr*,
                                        inventory::CDbGroup*, ConduitRunInfo* run) {
  if (run == nullptr) return false;
  int32_t action = 0;
  int32_t type = 0;
  bool chosen = true;
  if (TakePreference(account, creator(), host(), action)) {
    // Any preference other than do nothing means install, whichever direction it names.
    chosen = action != ACTION_DO_NOTHING;
    type = chosen ? SYNC_INSTALL : SYNC_DO_NOTHING;
  } else {
    GetDefaultSyncType(type);
  }
  // This comes after both branches, so a profile gets its own install type whether the install
  // came from a preference or from the default.
  if (type == SYNC_INSTALL && IsProfile(account)) type = SYNC_PROFILE_INSTALL;
  // The type is recorded even when the result is false, so the record and lastSyncType_ both show
  // do nothing.
  run->syncType = static_cast<SyncType>(type);
  lastSyncType_ = type;
  return chosen;
}

bool CBackupConduitDLL::ChooseSyncType(CHandheldUser*, CUser* account, CUserMgr*,
                                       inventory::CDbGroup*, ConduitRunInfo* run) {
  if (run == nullptr) return false;
  int32_t action = 0;
  if (TakePreference(account, creator(), host(), action)) {
    // Synchronize, do nothing and unknown actions all end in the default case: the record says do
    // nothing and the result is false.
    run->syncType = SYNC_DO_NOTHING;
    switch (action) {
      case ACTION_DESKTOP_OVERWRITES:
        run->syncType = SYNC_INSTALL;  // restore to the handheld
        return true;
      case ACTION_HANDHELD_OVERWRITES:
        run->syncType = SYNC_BACKUP;
        return true;
      default:
        return false;
    }
  }
  int32_t type = 0;
  GetDefaultSyncType(type);
  run->syncType = static_cast<SyncType>(type);
  return true;
}
