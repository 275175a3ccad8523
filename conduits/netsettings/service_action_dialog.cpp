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

int32_t ChoiceOf(int id) {
  if (id == IDC_SERVICE_INSTALL) return CServiceActionDlg::kInstall;
  if (id == IDC_SERVICE_DO_NOTHING) return CServiceActionDlg::kDoNothing;
  return -1;
}

constexpr int kIconSize = 32;
const platform::ui::ResourceModule kModule{
    {{IDB_SERVICE_INSTALL, kIconSize, kIconSize}, {IDB_SERVICE_DO_NOTHING, kIconSize, kIconSize}}};

}  // namespace

platform::ui::HInstance ServiceConduitModule() {
  return &kModule;
}

CServiceActionDlg::CServiceActionDlg(platform::Hwnd parent)
    : Dialog(IDD_SERVICE_ACTION), parent_(parent) {
  using namespace netset_text;
  AddControl(IDC_SERVICE_GROUP, ControlKind::kStatic, Text(kDialogGroup));
  AddControl(IDC_SERVICE_INSTALL, ControlKind::kCheckBox, Text(kDialogInstall));
  AddControl(IDC_SERVICE_DO_NOTHING, ControlKind::kCheckBox, Text(kDialogDoNothing));
  AddControl(IDC_SERVICE_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(kDialogSetAsDefault));
  AddControl(IDOK, ControlKind::kButton, Text(kDialogOk));
  AddControl(IDCANCEL, ControlKind::kButton, Text(kDialogCancel));
  AddControl(IDC_SERVICE_HELP, ControlKind::kButton, Text(kDialogHelp));
  AddControl(IDC_SERVICE_INSTALL_ICON, ControlKind::kButton);
  AddControl(IDC_SERVICE_DO_NOTHING_ICON, ControlKind::kButton);
}

CServiceActionDlg::~CServiceActionDlg() = default;

int CServiceActionDlg::DoModal() {
  return RunModal(parent_);
}

void CServiceActionDlg::OnInitDialog() {
  installButton_.Attach(*this, IDC_SERVICE_INSTALL_ICON);
  doNothingButton_.Attach(*this, IDC_SERVICE_DO_NOTHING_ICON);
  installButton_.LoadBitmaps(ServiceConduitModule(), IDB_SERVICE_INSTALL);
  doNothingButton_.LoadBitmaps(ServiceConduitModule(), IDB_SERVICE_DO_NOTHING);
  SetItemText(IDC_SERVICE_GROUP,
              platform::FormatPositional(Text(netset_text::kActionFor), {conduitName_}));
  ShowChoice(choice_);
  SetCheck(IDC_SERVICE_SET_AS_DEFAULT, setAsDefault_);
}

void CServiceActionDlg::ShowChoice(int32_t choice) {
  shownChoice_ = choice;
  SetCheck(IDC_SERVICE_INSTALL, choice == kInstall);
  SetCheck(IDC_SERVICE_DO_NOTHING, choice == kDoNothing);
}

void CServiceActionDlg::OnCommand(int id, int code) {
  if (const int32_t choice = ChoiceOf(id); choice >= 0) {
    // A press toggles the box; the pair always shows exactly the one pressed.
    ShowChoice(choice);
    if (code == kServiceButtonDoubleClicked) OnOK();
    return;
  }
  if (id == IDC_SERVICE_HELP) {
    Help();
    return;
  }
  Dialog::OnCommand(id, code);
}

void CServiceActionDlg::OnOK() {
  if (shownChoice_ == kInstall || shownChoice_ == kDoNothing) choice_ = shownChoice_;
  setAsDefault_ = IsChecked(IDC_SERVICE_SET_AS_DEFAULT);
  Dialog::OnOK();
}

platform::LResult CServiceActionDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                                platform::LParam lParam) {
  if (message == kServiceDialogHelpMessage) {
    Help();
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CServiceActionDlg::Help() {
  if (help_) help_(kServiceDialogHelpContext);
}
