#include "conduits/netsettings/service_action_dialog.h"

#include "conduits/netsettings/netsettings_texts.h"
#include "platform/text/format.h"
#include "platform/ui/ui_codes.h"

using platform::ui::ControlKind;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

namespace {

std::string Text(uint32_t id) {
  return NetSettingsText(nullptr, id);
}

constexpr int kIconSize = 32;
const platform::ui::ResourceModule kModule{
    {{IDB_SERVICE_INSTALL, kIconSize, kIconSize, "install"},
     {IDB_SERVICE_DO_NOTHING, kIconSize, kIconSize, "do-nothing"}}};

}  // namespace

platform::ui::HInstance ServiceConduitModule() {
  return &kModule;
}

CServiceActionDlg::CServiceActionDlg(platform::Hwnd parent)
    : CChoiceDlg(IDD_SERVICE_ACTION, {}, parent,
                 {{IDC_SERVICE_INSTALL, IDC_SERVICE_DO_NOTHING},
                  IDC_SERVICE_SET_AS_DEFAULT,
                  IDC_SERVICE_HELP,
                  kServiceDialogHelpMessage,
                  kServiceDialogHelpContext},
                 kInstall) {
  using namespace netset_text;
  AddControl(IDC_SERVICE_GROUP, ControlKind::kGroupBox, Text(kDialogGroup)).enclosed = 2;
  AddControl(IDC_SERVICE_INSTALL, ControlKind::kRadio, Text(kDialogInstall));
  AddControl(IDC_SERVICE_DO_NOTHING, ControlKind::kRadio, Text(kDialogDoNothing));
  AddControl(IDC_SERVICE_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(kDialogSetAsDefault));
  AddControl(IDOK, ControlKind::kButton, Text(kDialogOk));
  AddControl(IDCANCEL, ControlKind::kButton, Text(kDialogCancel));
  AddControl(IDC_SERVICE_HELP, ControlKind::kButton, Text(kDialogHelp));
  AddControl(IDC_SERVICE_INSTALL_ICON, ControlKind::kButton);
  AddControl(IDC_SERVICE_DO_NOTHING_ICON, ControlKind::kButton);
}

CServiceActionDlg::~CServiceActionDlg() = default;

void CServiceActionDlg::OnInitDialog() {
  installButton_.Attach(*this, IDC_SERVICE_INSTALL_ICON);
  doNothingButton_.Attach(*this, IDC_SERVICE_DO_NOTHING_ICON);
  installButton_.LoadBitmaps(ServiceConduitModule(), IDB_SERVICE_INSTALL);
  doNothingButton_.LoadBitmaps(ServiceConduitModule(), IDB_SERVICE_DO_NOTHING);
  SetItemText(IDC_SERVICE_GROUP,
              platform::FormatPositional(Text(netset_text::kActionFor), {conduitName()}));
  CChoiceDlg::OnInitDialog();
}

void CServiceActionDlg::OnCommand(int id, int code) {
  CChoiceDlg::OnCommand(id, code);
  if (ChoiceOf(id) >= 0 && code == platform::ui::BN_DOUBLECLICKED) OnOK();
}

platform::LResult CServiceActionDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                                platform::LParam lParam) {
  if (message == platform::ui::WM_SYSCOLORCHANGE) {
    installButton_.OnSysColorChange();
    doNothingButton_.OnSysColorChange();
  }
  return CChoiceDlg::WindowProc(message, wParam, lParam);
}
