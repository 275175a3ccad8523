// Message 0xBEC5 (what other programs and a second instance ask of the
// manager) and the commands that open the manager's dialogs. Every counter a
// command raises is lowered on each way out of it.
#include "manager/app/tandry_app.h"
#include "manager/conduits/conduit_list.h"
#include "manager/dialogs/log_dialogs.h"
#include "manager/instance/manager_command.h"
#include "manager/session/manager_results.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

namespace app {
namespace {

// A notifier's refusal carries this bit.
constexpr SyncResult kNotifierRefusal = 0x10000000;

// Raises a counter or flag for as long as it lives.
class Raised {
 public:
  // Overload resolution picks the counter or the flag, and the other pointer stays null so that
  // the destructor skips it.
  Raised(int32_t& counter) : counter_(&counter) { ++*counter_; }
  Raised(bool& flag) : flag_(&flag) { *flag_ = true; }
  ~Raised() {
    // Never lowers a counter below zero, even if something else has reset it meanwhile.
    if (counter_ && *counter_ > 0) --*counter_;
    if (flag_) *flag_ = false;
  }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  int32_t* counter_ = nullptr;
  bool* flag_ = nullptr;
};

}  // namespace

// The ping, the session query and the device notices are answered first, whatever else is going
// on. The remaining codes pass the guards below, which keep them out of a running session, an open
// dialog or another command.
int32_t CTandryApp::OnManagerCommand(uint32_t code, int32_t lParam) {
  using namespace instance;
  switch (code) {
    case MGRCMD_PING:
      return static_cast<int32_t>(WM_MANAGER_COMMAND);
    case MGRCMD_SESSION_QUERY:
      return SessionRuns() ? -1 : 0;
    case MGRCMD_DEVICE_ARRIVED:
    case MGRCMD_DEVICE_REMOVED: {
      // Even while a dialog is open: the poll does the work when it may.
      if (debugLevel_ & 0x04) platform::ui::MessageBeep(0xFFFFFFFF);
      if (code == MGRCMD_DEVICE_ARRIVED) {
        if (hooks_.scanSerialDevices) hooks_.scanSerialDevices(1);
      } else if (hooks_.rescanSerialDevices) {
        hooks_.rescanSerialDevices();
      }
      return 0;
    }
    default:
      break;
  }
  // The window system's foreground and focus have no counterpart here: a
  // refused command only answers.
  if (handlingCommand_) return -1;
  // Stays raised until the return, dialogs included, so OnMenuCommand also turns choices away for
  // that long.
  Raised handling(handlingCommand_);
  if (SessionRuns() || modalCount_ > 0) return 0;
  LoadUsers();
  int32_t answer = 0;
  switch (code) {
    case MGRCMD_EXIT:
      // Set before the close is posted: OnClose reads it later, skips its question and clears it
      // again.
      skipConfirm_ = true;
      CloseMainWindow();
      answer = static_cast<int32_t>(WM_MANAGER_COMMAND);
      break;
    case MGRCMD_RELOAD_SETTINGS:
      LoadConnectionSettings(false);
      // Success means that at least one of the three connections exists after the reload.
      answer = direct_ || modemT_ || networkT_ ? 0 : -1;
      break;
    case MGRCMD_CUSTOM:
      SelectUserById(static_cast<uint32_t>(lParam));
      RunCustomCommand();
      break;
    case MGRCMD_SETUP:
      RunSetupCommand();
      break;
    case MGRCMD_VIEW_LOG:
      SelectUserById(static_cast<uint32_t>(lParam));
      RunViewLogCommand();
      break;
    case MGRCMD_FILE_LINK:
      SelectUserById(static_cast<uint32_t>(lParam));
      RunFileLinkCommand();
      break;
    default:
      break;
  }
  return answer;
}

// Tries the current user by id, or the last user's name when there is no current user, and falls
// back on the first account. Only an empty database yields null, after telling the user, so
// callers just return.
CUser* CTandryApp::ChooseCommandAccount() {
  const bool hadCurrent = HasCurrentUser();
  // Taken before LoadUsers, because the account is looked up again by id in the reloaded database.
  const uint32_t id = GetCurrentUserId();
  LoadUsers();
  CUser* account = nullptr;
  if (!hadCurrent) {
    if (userMgr_->FindByName(GetLastUserName(), account) != kUserMgrOk) account = nullptr;
  } else if (id != 0) {
    if (userMgr_->FindById(id, account) != kUserMgrOk) account = nullptr;
  }
  if (!account && userMgr_->GetFirst(account) != kUserMgrOk) account = nullptr;
  if (!account) {
    Box(Text(IDS_NO_USERS), platform::ui::MB_OK);
    return nullptr;
  }
  currentUser_ = account;
  return account;
}

void CTandryApp::RunSetupCommand() {
  Raised modal(modalCount_);
  Raised busy(frameBusy_);
  if (hooks_.runSetupSheet) hooks_.runSetupSheet();
}

void CTandryApp::RunCustomCommand() {
  Raised modal(modalCount_);
  Raised busy(frameBusy_);
  CUser* account = ChooseCommandAccount();
  if (!account) return;
  if (hooks_.runCustomDialog) {
    hooks_.runCustomDialog(installList_.get(), syncList_.get(), backupList_.get(), userMgr_.get(),
                           account);
  }
  // Saved and announced whenever an account was found, whether or not the dialog hook is set.
  userMgr_->Save();
  NotifyUserUpdate();
}

void CTandryApp::RunViewLogCommand() {
  Raised modal(modalCount_);
  // The log view raises its own counter and leaves frameBusy_ alone, unlike the other three
  // commands.
  Raised viewing(logViewCount_);
  CUser* account = ChooseCommandAccount();
  if (!account) return;
  CLogDlg log(userMgr_.get(), account, mainWindow());
  log.DoModal();
}

void CTandryApp::RunFileLinkCommand() {
  Raised modal(modalCount_);
  Raised busy(frameBusy_);
  platform::ui::WaitCursor wait;
  CUser* account = ChooseCommandAccount();
  if (!account) return;
  // The notices below reload the user database.
  const std::string name = account->GetName();
  // The order matters: notifiers are asked first, then disk space is checked, and only then is a
  // start announced. Only the refusal bit stops the chain; another nonzero result passes. If the
  // start is refused, NotifyStartedForAllUsers has already sent the failure notices, so that
  // branch sends none.
  if (NotifySyncOK() & kNotifierRefusal) {
    Box(Text(IDS_FILE_LINK_QUERY_FAILED), platform::ui::MB_OK);
  } else if (CheckDiskSpace() != 0) {
    Box(Text(IDS_FILE_LINK_NO_DISK_SPACE), platform::ui::MB_OK);
  } else if (NotifyStartedForAllUsers() & kNotifierRefusal) {
    Box(Text(IDS_FILE_LINK_NOTICE_FAILED), platform::ui::MB_OK);
  } else {
    const int32_t result = hooks_.subConfigOptions ? hooks_.subConfigOptions(name) : 0;
    // Every announced start needs its end, so this goes out before the failure box and whatever
    // the result.
    NotifyEndedForAllUsers(result == 0);
    if (result != 0) Box(Text(IDS_SUBSCRIPTION_FAILED), platform::ui::MB_OK);
  }
  // Reached on the refused paths as well, since the notices may have moved the current user by
  // then.
  LoadUsers();
  SelectUserById(0);
}

}  // namespace app
