// The main window's own work: when a session counts as running, the close
// with its question, and the device notices that come back as 0xBEC5.
#include "manager/app/device_watch.h"
#include "manager/app/exit_dialog.h"
#include "manager/app/tandry_app.h"
#include "manager/instance/manager_command.h"
#include "manager/startup/manager_settings.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/message_box.h"

namespace app {

bool CTandryApp::SessionRuns() const {
  return progress_ != nullptr || active_ != nullptr;
}

bool CTandryApp::OnClose() {
  if (SessionRuns()) {
    platform::ui::MessageBeep(platform::ui::MB_OK);
    return false;
  }
  frameBusy_ = true;
  platform::SettingsStore& settings = platform::SettingsStore::ForCurrentUser();
  if (settings.GetNumber(startup::ManagerKey(), "DontAskExit", 0) != 0 || skipConfirm_) {
    frameBusy_ = skipConfirm_ = false;
    RemoveTrayIcon();
    return true;
  }
  CExitDlg question(mainWindow());
  EnterModal();
  const int answer = question.DoModal();
  LeaveModal();
  frameBusy_ = false;
  if (answer != platform::ui::IDOK) return false;
  if (question.dontAskAgain()) settings.SetNumber(startup::ManagerKey(), "DontAskExit", 1);
  RemoveTrayIcon();
  return true;
}

void CTandryApp::CloseMainWindow() {
  if (window_) platform::PostMessage(window_->hwnd(), platform::WM_CLOSE);
}

bool CTandryApp::OnDeviceChange(uint32_t event, int32_t data) {
  // Handled after the notice returns, as a command.
  if ((event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) && window_) {
    platform::PostMessage(window_->hwnd(), instance::WM_MANAGER_COMMAND, event,
                          static_cast<platform::LParam>(data));
  }
  return true;
}

}  // namespace app
