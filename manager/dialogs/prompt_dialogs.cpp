#include "manager/dialogs/prompt_dialogs.h"

// Stand-ins until the prompts land.
namespace {
void Buttons(platform::ui::Dialog& d) {
  d.AddControl(platform::ui::IDOK, platform::ui::ControlKind::kButton, "OK");
  d.AddControl(platform::ui::IDCANCEL, platform::ui::ControlKind::kButton, "Cancel");
}
}  // namespace
CPromptDlg::CPromptDlg(int templateId, platform::Hwnd parent)
    : CTimedPromptDialog(templateId, parent) {
  Buttons(*this);
}
CPromptDlg::~CPromptDlg() = default;
CDuplicateUserDlg::CDuplicateUserDlg(std::string userName, platform::Hwnd parent)
    : CTimedPromptDialog(IDD_DUPLICATE_USER, parent), userName_(std::move(userName)) {
  Buttons(*this);
}
CDuplicateUserDlg::~CDuplicateUserDlg() = default;
void CDuplicateUserDlg::OnInitDialog() {
  CTimedPromptDialog::OnInitDialog();
}
CRelayPromptDlg::CRelayPromptDlg(std::string hostName, platform::Hwnd parent)
    : CTimedPromptDialog(IDD_RELAY_PROMPT, parent), hostName_(std::move(hostName)) {
  Buttons(*this);
}
CRelayPromptDlg::~CRelayPromptDlg() = default;
void CRelayPromptDlg::OnInitDialog() {
  CTimedPromptDialog::OnInitDialog();
}
void CRelayPromptDlg::OnCommand(int id, int code) {
  CTimedPromptDialog::OnCommand(id, code);
}
CNoPrimaryPCDlg::CNoPrimaryPCDlg(std::string hostName, platform::Hwnd parent)
    : CTimedPromptDialog(IDD_NO_PRIMARY_PC, parent), hostName_(std::move(hostName)) {
  Buttons(*this);
}
CNoPrimaryPCDlg::~CNoPrimaryPCDlg() = default;
void CNoPrimaryPCDlg::OnInitDialog() {
  CTimedPromptDialog::OnInitDialog();
}
CProfileInstallDlg::CProfileInstallDlg(platform::Hwnd parent)
    : Dialog(IDD_PROFILE_INSTALL), parent_(parent) {
  Buttons(*this);
}
CProfileInstallDlg::~CProfileInstallDlg() = default;
int CProfileInstallDlg::DoModal() {
  return RunModal(parent_);
}
void CProfileInstallDlg::OnOK() {
  EndDialog(platform::ui::IDOK);
}
CProfileWarningDlg::CProfileWarningDlg(platform::Hwnd parent)
    : Dialog(IDD_PROFILE_WARNING), parent_(parent) {
  Buttons(*this);
}
CProfileWarningDlg::~CProfileWarningDlg() = default;
int CProfileWarningDlg::DoModal() {
  return RunModal(parent_);
}
void CProfileWarningDlg::OnInitDialog() {}
CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUT) {
  Buttons(*this);
}
CAboutDlg::~CAboutDlg() = default;
int CAboutDlg::DoModal() {
  return RunModal(0);
}
void CAboutDlg::OnInitDialog() {}
