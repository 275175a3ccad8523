#include "manager/dialogs/users_dialog.h"

// Stand-in until the users dialog lands.
int CompareUserNames(const std::string& a, const std::string& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
CUsersDlg::CUsersDlg(CUserMgr* users, std::string preselect, platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_USERS, parent, true, 1),
      users_(users),
      preselect_(std::move(preselect)) {
  AddControl(platform::ui::IDOK, platform::ui::ControlKind::kButton, "OK");
  AddControl(platform::ui::IDCANCEL, platform::ui::ControlKind::kButton, "Cancel");
}
CUsersDlg::~CUsersDlg() = default;
void CUsersDlg::CancelFromOutside() {
  requireUser_ = false;
  platform::PostMessage(hwnd(), platform::ui::WM_COMMAND, platform::ui::IDCANCEL);
}
void CUsersDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
}
void CUsersDlg::OnCommand(int id, int code) {
  CTimedNotifyDialog::OnCommand(id, code);
}
void CUsersDlg::OnOK() {
  if (users_) users_->FindByName(preselect_, chosen_);
  EndDialog(platform::ui::IDOK);
}
void CUsersDlg::OnCancel() {
  EndDialog(platform::ui::IDCANCEL);
}
void CUsersDlg::SetFormTexts() {}
void CUsersDlg::FillList() {}
void CUsersDlg::OnNew() {}
CNewNameDlg::CNewNameDlg(bool profile, platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_NEW_NAME, parent, true, 0), profile_(profile) {}
CNewNameDlg::~CNewNameDlg() = default;
void CNewNameDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
}
void CNewNameDlg::OnOK() {
  EndDialog(platform::ui::IDOK);
}
