// Identification of the handheld's user and, for a local operation, its
// validation with the account prompts and the handheld password.
#include "manager/app/tandry_app.h"

#include "manager/dialogs/prompt_dialogs.h"
#include "manager/dialogs/users_dialog.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "platform/ui/toolkit/timed_dialog.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"

namespace app {
namespace {

// Finds the PC account of the handheld's user and, where there is none, gets one through prompts.
// IdentifyUser reads and matches the handheld's user and leaves its findings in the session
// status, currentUser_ and duplicateMarker_; ValidateUser relies on these, so it must run
// afterwards. It accepts a known user at once, offers to create an account for a handheld with an
// id, and otherwise takes the demo account or lets SelectUser ask. Creating and selecting both go
// through CheckPassword before currentUser_ changes.
int32_t KnownPrimaryPC(int32_t value) {
  return value == PRIMARY_PC_YES || value == PRIMARY_PC_NO ? value : PRIMARY_PC_UNSET;
}

}  // namespace

SyncResult CTandryApp::IdentifyUser() {
  CSessionStatus& status = SessionStatus();
  SyncResult result = SR_MGR_USER;
  duplicateMarker_ = 0;
  LogVerbose("---Identifying handheld user---");
  currentUser_ = nullptr;
  duplicateName_.clear();
  SetProgressStatus(Text(IDS_IDENTIFYING_USER));
  SetProgressIndicator(platform::ui::kShowMiddlePicture);

  CHandheldUser& user = *handheldUser_;
  result = user.ReadUser();
  // A user id of 0 means the handheld has no user yet. That is no error: the result stays 0 and
  // m_bHasUserId is not set here, which sends ValidateUser to the selection.
  if (result == 0 && user.userId() != 0) {
    status.m_bHasUserId = 1;
    CUser* account = nullptr;
    result = user.MatchUser(account);
    const std::string name = user.GetUserName();
    if (result != 0 || account == nullptr) {
      if (debugLevel_ & 0x0B)
        LogWriteLine(Filled(IDS_NO_ACCOUNT_FOUND, {name}).c_str(), kLogPlain, 0);
      // A duplicate does not fail the identification. The marker carries it to ValidateUser, which
      // shows the notice and refuses the user there.
      if (result == kDuplicateUser) {
        result = 0;
        duplicateName_ = account ? account->GetName() : name;
        currentUser_ = nullptr;
        duplicateMarker_ = kDuplicateUser;
      }
    } else {
      currentUser_ = account;
      status.m_bUserKnown = 1;
      if (debugLevel_ & 0x0B) LogWriteLine(Filled(IDS_ACCOUNT_FOUND, {name}).c_str(), kLogPlain, 0);
      // Ids below 256 are profiles: 255 gives 1, 256 gives 0. SelectUser draws the same line with
      // <= 255.
      status.m_bProfile = account->GetId() < 256 ? 1 : 0;
      status.m_nPrimaryPC = user.ReadPrimaryPC(account);
      // This mask is narrower than the 0x0B above: at debug level 8 the account line is logged but
      // this one is not.
      if (debugLevel_ & 0x03) {
        const unsigned line = status.m_nPrimaryPC == PRIMARY_PC_YES  ? IDS_IS_PRIMARY_PC
                              : status.m_nPrimaryPC == PRIMARY_PC_NO ? IDS_NOT_PRIMARY_PC
                                                                     : IDS_PRIMARY_PC_UNKNOWN;
        LogWriteLine(Text(line).c_str(), kLogPlain, 0);
      }
    }
  } else if (result == 0) {
    if (debugLevel_ & 0x0B) LogWriteLine(Text(IDS_NO_USER_ON_HANDHELD).c_str(), kLogPlain, 0);
  }
  // A cancel overrides whatever the matching found, success included.
  if (cancel_) result = SR_MGR_CANCELLED;
  return result;
}

SyncResult CTandryApp::ValidateUser() {
  CSessionStatus& status = SessionStatus();
  LogVerbose("   Validating User.");
  if (status.m_bUserKnown) {
    LogVerbose("   User match exists.");
    return 0;
  }
  SyncResult result = SR_MGR_USER;
  if (status.m_bHasUserId) {
    if (duplicateMarker_ == kDuplicateUser) {
      CDuplicateUserDlg notice(duplicateName_, mainWindow());
      platform::ui::LoadDismissTime(notice);
      notice.DoModal();
      return SR_MGR_USER;
    }
    bool timedOut = false;
    // A yes remembered in m_bPromptDone skips the question, and timedOut then stays false.
    const bool agreed = status.m_bPromptDone || AskCreateAccount(timedOut);
    if (agreed) {
      LogVerbose("   Creating matching account.");
      result = CreateAccount(false);
      // The new account counts only once it is saved; a failed Save becomes the result and the
      // status flags below stay unset.
      if (result == 0) result = userMgr_->Save();
    } else if (timedOut) {
      LogVerbose("   Create matching account prompt auto-dismissed.");
      promptTimedOut_ = true;
      SyncAddLogEntry(Text(IDS_HH_CREATE_ACCOUNT_TIMED_OUT).c_str());
      result = SR_MGR_USER;
    } else {
      LogVerbose("   Account creation cancelled by user.");
      result = SR_MGR_CANCELLED;
    }
  } else {
    LogVerbose("   No user name/id on the handheld. Prompting.");
    result = SR_MGR_USER;
    CUser* demo = nullptr;
    if (!demoUser_.empty() && userMgr_->FindByName(demoUser_, demo) == kUserMgrOk && demo) {
      currentUser_ = demo;
      result = 0;
    } else {
      bool timedOut = false;
      result = SelectUser(timedOut);
      if (result == 0) result = userMgr_->Save();
      // Covers only a timeout of the selection dialog itself; one at the password prompt reaches
      // promptTimedOut_ inside SelectUser.
      if (timedOut) {
        LogVerbose("   Create new account prompt auto-dismissed.");
        SyncAddLogEntry(Text(IDS_HH_SELECT_USER_TIMED_OUT).c_str());
      }
    }
  }
  // Brings the status to what IdentifyUser would have left for a matched user.
  if (result == 0 && currentUser_) {
    LogVerbose("   User account established.");
    status.m_bHasUserId = 1;
    status.m_bUserKnown = 1;
    status.m_bProfile = currentUser_->GetId() < 256 ? 1 : 0;
    status.m_nPrimaryPC = KnownPrimaryPC(handheldUser_->ReadPrimaryPC(currentUser_));
    ShowProgressUserName();
  }
  return result;
}

bool CTandryApp::AskCreateAccount(bool& timedOut) {
  CSessionStatus& status = SessionStatus();
  timedOut = false;
  LogVerbose("   No user match on the PC. Prompting.");
  int templateId = IDD_CREATE_ACCOUNT;
  // The plain question gives way to a network text only when the network is neither enabled nor
  // the way this session came, while the feature, database and host flags are all set.
  if (!status.m_bNetworkEnabled && !status.m_bCameOverNetwork && status.m_bNetFeature &&
      status.m_bNetSyncDb && status.m_bHostKnown)
    templateId = networkCapable_ ? IDD_CREATE_ACCOUNT_NETWORK_OFF : IDD_CREATE_ACCOUNT_NOT_CAPABLE;
  CPromptDlg prompt(templateId, mainWindow());
  platform::ui::LoadDismissTime(prompt);
  const int answer = prompt.DoModal();
  if (answer == platform::ui::IDOK) {
    status.m_bPromptDone = 1;
    return true;
  }
  // Both a refusal and a timeout answer false; only this flag lets ValidateUser return
  // SR_MGR_CANCELLED for the first and SR_MGR_USER for the second.
  if (answer == platform::ui::IDTIMEOUT) timedOut = true;
  return false;
}

SyncResult CTandryApp::CreateAccount(bool skipPassword) {
  LogVerbose("   Creating user account.");
  SyncResult result = 0;
  if (!skipPassword) {
    bool timedOut = false;
    result = CheckPassword(timedOut);
    if (timedOut) promptTimedOut_ = true;
  }
  if (result != 0) return result;
  CUser* account = nullptr;
  if (handheldUser_->CreateAccountFromRecord(account) && account) {
    LogVerbose("   Created new user account.");
    currentUser_ = account;
    return 0;
  }
  LogVerbose("   Error creating new user account");
  return SR_MGR_USER;
}

SyncResult CTandryApp::SelectUser(bool& timedOut) {
  timedOut = false;
  bool passwordTimedOut = false;
  SyncResult result = CheckPassword(passwordTimedOut);
  if (passwordTimedOut) promptTimedOut_ = true;
  if (result != 0) return result;

  const std::string preselect = currentUser_ ? currentUser_->GetName() : GetLastUserName();
  CUsersDlg users(userMgr_.get(), preselect, 0);
  platform::ui::LoadDismissTime(users);
  // Points at a local dialog, so it must be cleared before returning; the loop therefore leaves by
  // break, not by return.
  usersDialog_ = &users;
  for (;;) {
    const int answer = users.DoModal();
    if (answer != platform::ui::IDOK) {
      if (answer == platform::ui::IDCANCEL) {
        result = SR_MGR_CANCELLED;
      } else {
        result = SR_MGR_USER;
        if (answer == platform::ui::IDTIMEOUT) {
          timedOut = true;
          promptTimedOut_ = true;
        }
      }
      break;
    }
    CUser* chosen = users.chosen();
    // OK with nothing chosen shows the list again.
    if (!chosen) continue;
    if (chosen->GetId() <= 255 && askProfileInstall_) {
      CProfileInstallDlg install(mainWindow());
      // Declining goes back to the list, and its check box is then ignored: only OK can turn the
      // question off.
      if (install.DoModal() != platform::ui::IDOK) continue;
      askProfileInstall_ = !install.dontAskAgain();
      currentUser_ = chosen;
      result = 0;
      break;
    }
    currentUser_ = chosen;
    result = 0;
    if (chosen->IsSynchronised() && handheldUser_->HasProfileData()) {
      CProfileWarningDlg warning(mainWindow());
      // Unlike the profile question above, declining here ends the selection with SR_MGR_USER.
      if (warning.DoModal() != platform::ui::IDOK) result = SR_MGR_USER;
    }
    break;
  }
  usersDialog_ = nullptr;
  BringProgressToFront();
  return cancel_ ? SR_MGR_CANCELLED : result;
}

}  // namespace app
