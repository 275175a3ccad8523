#include "suite/vdcmn21/install_dialog.h"

#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/vdcmn21_texts.h"

using platform::ui::ControlKind;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

CTandryInstallDlg::CTandryInstallDlg(platform::Hwnd parent)
    : Dialog(IDD_TANDRY_INSTALL, vdcmn21::Text(vdcmn21::IDS_INSTALL_CAPTION)), parent_(parent) {
  using namespace vdcmn21;
  AddControl(IDC_INSTALL_GROUP, ControlKind::kStatic, Text(IDS_INSTALL_GROUP));
  AddControl(IDC_INSTALL_FILES, ControlKind::kCheckBox, Text(IDS_INSTALL_FILES));
  AddControl(IDC_INSTALL_DO_NOTHING, ControlKind::kCheckBox, Text(IDS_INSTALL_DO_NOTHING));
  AddControl(IDC_INSTALL_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(IDS_INSTALL_SET_AS_DEFAULT));
  AddControl(IDOK, ControlKind::kButton, Text(IDS_OK));
  AddControl(IDCANCEL, ControlKind::kButton, Text(IDS_CANCEL));
}

CTandryInstallDlg::~CTandryInstallDlg() = default;

int CTandryInstallDlg::DoModal() {
  return RunModal(parent_);
}

void CTandryInstallDlg::OnInitDialog() {
  ShowChoice(choice_);
  SetCheck(IDC_INSTALL_SET_AS_DEFAULT, setAsDefault_);
}

void CTandryInstallDlg::ShowChoice(int32_t choice) {
  shownChoice_ = choice;
  SetCheck(IDC_INSTALL_FILES, choice == kInstall);
  SetCheck(IDC_INSTALL_DO_NOTHING, choice == kDoNothing);
}

void CTandryInstallDlg::OnCommand(int id, int code) {
  // A press toggles the box; the pair always shows exactly the one pressed.
  if (id == IDC_INSTALL_FILES) {
    ShowChoice(kInstall);
    return;
  }
  if (id == IDC_INSTALL_DO_NOTHING) {
    ShowChoice(kDoNothing);
    return;
  }
  Dialog::OnCommand(id, code);
}

void CTandryInstallDlg::OnOK() {
  if (shownChoice_ == kInstall || shownChoice_ == kDoNothing) choice_ = shownChoice_;
  setAsDefault_ = IsChecked(IDC_INSTALL_SET_AS_DEFAULT);
  Dialog::OnOK();
}
