#include "manager/identity/password_dialog.h"

CPasswordDlg::CPasswordDlg(platform::Hwnd parent) : CTimedPromptDialog(kTemplateId, parent) {
  AddControl(kPasswordEdit, platform::ui::ControlKind::kEdit);
  AddControl(platform::ui::IDOK, platform::ui::ControlKind::kButton, "OK");
}
CPasswordDlg::~CPasswordDlg() = default;
void CPasswordDlg::OnInitDialog() {
  CTimedPromptDialog::OnInitDialog();
}
void CPasswordDlg::OnOK() {
  password_ = ItemText(kPasswordEdit);
  EndDialog(platform::ui::IDOK);
}
