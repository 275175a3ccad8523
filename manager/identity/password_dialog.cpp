/*
 * Builds the timed password prompt from a label, a masked edit and an OK button. The typed text
 * can be fetched through password() once OnOK has accepted its length.
 */
#include "manager/identity/password_dialog.h"

#include "manager/identity/password.h"
#include "manager/strings/tdlang_texts.h"
#include "platform/ui/message_box.h"

CPasswordDlg::CPasswordDlg(platform::Hwnd parent) : CTimedPromptDialog(kTemplateId, parent) {
  SetCaption(tdlang::OwnText(IDS_PASSWORD_CAPTION));
  AddControl(kPromptLabel, platform::ui::ControlKind::kStatic, tdlang::OwnText(IDS_PASSWORD_LABEL));
  AddControl(kPasswordEdit, platform::ui::ControlKind::kEdit).password = true;
  AddControl(platform::ui::IDOK, platform::ui::ControlKind::kButton, "OK");
}

CPasswordDlg::~CPasswordDlg() = default;

void CPasswordDlg::OnInitDialog() {
  CTimedPromptDialog::OnInitDialog();
}

void CPasswordDlg::OnOK() {
  std::string typed = ItemText(kPasswordEdit);
  // size() counts bytes: 31 pass, 32 only beep, and password_ is then left as it was.
  if (typed.size() > kMaxPasswordChars) {
    platform::ui::MessageBeep(platform::ui::MB_OK);
    return;
  }
  password_ = std::move(typed);
  EndDialog(platform::ui::IDOK);
}
