#include "conduits/mail/dialog/mail_action_dialog.h"

int32_t MailDialogShownType(int32_t syncType) {
  return syncType;
}
int MailDialogRadioOf(int32_t) {
  return IDC_MAIL_DO_NOTHING;
}

CMailActionDlg::CMailActionDlg(ConduitActionRecord* record, MailDialogContext context,
                               platform::Hwnd parent)
    : Dialog(IDD_MAIL_ACTION), record_(record), context_(std::move(context)), parent_(parent) {}
CMailActionDlg::~CMailActionDlg() = default;
int CMailActionDlg::DoModal() {
  return RunModal(parent_);
}
void CMailActionDlg::OnInitDialog() {}
void CMailActionDlg::OnCommand(int id, int code) {
  Dialog::OnCommand(id, code);
}
void CMailActionDlg::OnOK() {
  Dialog::OnOK();
}
platform::LResult CMailActionDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                             platform::LParam lParam) {
  return Dialog::WindowProc(message, wParam, lParam);
}
void CMailActionDlg::ReadSettings() {}
void CMailActionDlg::ShowSettings() {}
void CMailActionDlg::ChooseType(int32_t) {}
void CMailActionDlg::EnableTexts(bool) {}
int CMailActionDlg::RunSetup() {
  return -1;
}

int32_t RunMailActionDialog(ConduitActionRecord*, const MailDialogContext&) {
  return kConfigCancelled;
}
