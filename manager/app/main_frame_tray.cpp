// The tray icon's clicks and its menu, with the rules that enable and check
// its items, and the menu's commands.
#include "manager/app/tandry_app.h"
#include "manager/dialogs/help_request.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/identity/handheld_user.h"
#include "manager/startup/manager_settings.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_codes.h"

namespace app {
namespace {

// TrayMenu gives these ids to its items and OnMenuCommand switches on them, so a new item needs an
// entry in both.
enum : uint32_t {
  ID_LOCAL = 32774,
  ID_MODEM = 32775,
  ID_NETWORK = 32781,
  ID_SETUP = 32776,
  ID_CUSTOM = 32778,
  ID_FILE_LINK = 32782,
  ID_VIEW_LOG = 32779,
  ID_ABOUT = 57664,
  ID_HELP = 57667,
  ID_HIDE = 32771,
  ID_EXIT = 57665,
};

// The main window's help: the help file's contents.
constexpr uint32_t kMainWindowHelp = 0x20001;

// Any nonzero number counts as on; defaultValue decides while the setting has never been stored.
bool Stored(const char* value, uint32_t defaultValue) {
  return platform::SettingsStore::ForCurrentUser().GetNumber(startup::ManagerKey(), value,
                                                             defaultValue) != 0;
}

}  // namespace

// Built anew on each call, so the enabled and checked states are those of the moment.
// OnMenuCommand relies on this when it checks a choice again.
platform::ui::Menu CTandryApp::TrayMenu() const {
  const bool idle = !SessionRuns();
  const auto item = [this](uint32_t id, unsigned text, bool enabled, bool checked = false) {
    return platform::ui::MenuItem{
        .id = id, .text = Text(text), .enabled = enabled, .checked = checked};
  };
  const platform::ui::MenuItem separator{.separator = true};
  platform::ui::Menu menu;
  menu.items = {
      item(ID_LOCAL, IDS_MENU_LOCAL, idle, Stored("Local", 1)),
      item(ID_MODEM, IDS_MENU_MODEM, idle, Stored("Modem", 0)),
      item(ID_NETWORK, IDS_MENU_NETWORK, networkOpen_ && idle, network_ && networkOpen_),
      separator,
      item(ID_SETUP, IDS_MENU_SETUP, idle),
      item(ID_CUSTOM, IDS_MENU_CUSTOM, true),
      item(ID_FILE_LINK, IDS_MENU_FILE_LINK, true),
      item(ID_VIEW_LOG, IDS_MENU_VIEW_LOG, true),
      separator,
      item(ID_ABOUT, IDS_MENU_ABOUT, true),
      item(ID_HELP, IDS_MENU_HELP, true),
      item(ID_HIDE, IDS_MENU_HIDE, true),
      separator,
      item(ID_EXIT, IDS_MENU_EXIT, idle),
  };
  // A PC without network capability gets no network item at all; on a capable one the item is
  // merely disabled while networkOpen_ is false or a session runs.
  if (!networkCapable_) menu.DeleteItem(ID_NETWORK);
  return menu;
}

// The release of a button does the work. With no session and no dialog it opens the menu;
// otherwise it brings the progress window forward, but only if trayCapture_ shows that the press
// was seen here too.
int32_t CTandryApp::OnTrayNotify(uint32_t mouseMessage) {
  using namespace platform::ui;
  switch (mouseMessage) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      trayCapture_ = true;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (!SessionRuns() && modalCount_ <= 0) {
        trayCapture_ = false;
        if (!window_) break;
        TrackPopupMenu(TrayMenu(), window_->hwnd());
        // Follows the Windows practice for tray menus: an empty message to the owner after
        // TrackPopupMenu lets the menu's dismissal complete.
        platform::PostMessage(window_->hwnd(), platform::WM_NULL);
      } else if (trayCapture_) {
        BringProgressToFront();
        trayCapture_ = false;
      }
      break;
    default:
      break;
  }
  return 1;
}

void CTandryApp::OnMenuCommand(uint32_t id) {
  // A choice posted before a session or a dialog began is handled inside
  // it: it would reload the user database under them.
  if (SessionRuns() || modalCount_ > 0 || frameBusy_ || handlingCommand_) return;
  const platform::ui::Menu menu = TrayMenu();
  const platform::ui::MenuItem* item = menu.Find(id);
  // A null item passes this test: an unknown id then falls to the default case, and a deleted
  // ID_NETWORK is stopped by the networkCapable_ test in its own case.
  if (item && !item->enabled) return;
  switch (id) {
    case ID_LOCAL:
      ToggleConnectionKind("Local", 1);
      break;
    case ID_MODEM:
      ToggleConnectionKind("Modem", 0);
      break;
    case ID_NETWORK:
      if (networkCapable_) ToggleNetwork();
      break;
    case ID_SETUP:
      RunSetupCommand();
      break;
    case ID_CUSTOM:
      RunCustomCommand();
      break;
    case ID_FILE_LINK:
      RunFileLinkCommand();
      break;
    case ID_VIEW_LOG:
      RunViewLogCommand();
      break;
    case ID_ABOUT:
      RunAbout();
      break;
    case ID_HELP:
      RequestHelp(kMainWindowHelp);
      break;
    case ID_HIDE:
      if (window_) window_->Show(false);
      break;
    case ID_EXIT:
      // Only posts WM_CLOSE, so OnClose with its question runs after this command has returned.
      CloseMainWindow();
      break;
    default:
      break;
  }
}

// The default must be the one TrayMenu uses for the same value. With "Local" never stored and
// default 1, the item shows checked, and the first click therefore writes 0.
void CTandryApp::ToggleConnectionKind(const char* value, int32_t defaultValue) {
  platform::SettingsStore& settings = platform::SettingsStore::ForCurrentUser();
  settings.SetNumber(startup::ManagerKey(), value, Stored(value, defaultValue) ? 0 : 1);
  LoadConnectionSettings(true);
}

void CTandryApp::ToggleNetwork() {
  // Read before the toggle, so that the notice below can appear only when the network is being
  // switched on, not off.
  const bool wasOff = !network_;
  ToggleConnectionKind("Network", 0);
  if (wasOff && networkT_ != nullptr && networkOpen_ && !AnyAccountHasThisPrimaryPC()) {
    EnterModal();
    Box(Text(IDS_NO_PRIMARY_PC_USERS), platform::ui::MB_ICONINFORMATION);
    LeaveModal();
  }
}

// True as soon as one account names this PC as its primary; without a user manager the answer is
// false.
bool CTandryApp::AnyAccountHasThisPrimaryPC() {
  if (!userMgr_) return false;
  CHandheldUser probe(*userMgr_);
  std::vector<CUser*> accounts;
  CUser* account = nullptr;
  // The walk is finished before the first ReadPrimaryPC, so GetNext never has to continue after a
  // probe.
  for (int32_t at = userMgr_->GetFirst(account); at == kUserMgrOk && account;
       at = userMgr_->GetNext(account)) {
    accounts.push_back(account);
  }
  for (CUser* a : accounts) {
    // Accounts with an id below 256 are passed over: 255 is skipped, 256 is probed.
    if (a->GetId() >= 256 && probe.ReadPrimaryPC(a) == PRIMARY_PC_YES) return true;
  }
  return false;
}

void CTandryApp::RunAbout() {
  EnterModal();
  CAboutDlg about;
  about.DoModal();
  LeaveModal();
}

}  // namespace app
