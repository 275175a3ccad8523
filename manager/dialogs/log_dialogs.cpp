#include "manager/dialogs/log_dialogs.h"

// Stand-ins until the log dialogs land.
std::string CutLogText(std::string text) {
  return text;
}
CLogDlg::CLogDlg(CUserMgr* users, CUser* account, platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_LOG, parent, true, 0), users_(users), account_(account) {
  AddControl(platform::ui::IDOK, platform::ui::ControlKind::kButton, "OK");
}
CLogDlg::~CLogDlg() = default;
void CLogDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
}
void CLogDlg::OnCommand(int id, int code) {
  CTimedNotifyDialog::OnCommand(id, code);
}
void CLogDlg::LoadLog() {}
CLogViewDlg::CLogViewDlg(platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_LOG_VIEW, parent, true, 0) {
  AddControl(platform::ui::IDOK, platform::ui::ControlKind::kButton, "OK");
}
CLogViewDlg::~CLogViewDlg() = default;
void CLogViewDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
}
