#include "suite/vdcmn21/action_dialog.h"

#include <array>

#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/vdcmn21_texts.h"

using platform::ui::ControlKind;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

namespace {

// The radio group, by choice.
constexpr std::array<int, 4> kChoiceControls = {
    IDC_ACTION_SYNCHRONIZE, IDC_ACTION_DESKTOP_OVERWRITES, IDC_ACTION_HANDHELD_OVERWRITES,
    IDC_ACTION_DO_NOTHING};

int32_t ChoiceOf(int control) {
  for (size_t i = 0; i < kChoiceControls.size(); ++i) {
    if (kChoiceControls[i] == control) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

CTandryActionDlg::CTandryActionDlg(platform::Hwnd parent)
    : Dialog(IDD_TANDRY_ACTION, vdcmn21::Text(vdcmn21::IDS_ACTION_CAPTION)), parent_(parent) {
  using namespace vdcmn21;
  AddControl(IDC_ACTION_GROUP, ControlKind::kStatic);
  AddControl(IDC_ACTION_SYNCHRONIZE, ControlKind::kCheckBox, Text(IDS_ACTION_SYNCHRONIZE));
  AddControl(IDC_ACTION_DESKTOP_OVERWRITES, ControlKind::kCheckBox,
             Text(IDS_ACTION_DESKTOP_OVERWRITES));
  AddControl(IDC_ACTION_HANDHELD_OVERWRITES, ControlKind::kCheckBox,
             Text(IDS_ACTION_HANDHELD_OVERWRITES));
  AddControl(IDC_ACTION_DO_NOTHING, ControlKind::kCheckBox, Text(IDS_ACTION_DO_NOTHING));
  AddControl(IDC_ACTION_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(IDS_SET_AS_DEFAULT));
  AddControl(IDOK, ControlKind::kButton, Text(IDS_OK));
  AddControl(IDCANCEL, ControlKind::kButton, Text(IDS_CANCEL));
  AddControl(IDC_ACTION_HELP, ControlKind::kButton, Text(IDS_HELP));
}

CTandryActionDlg::~CTandryActionDlg() = default;

int CTandryActionDlg::DoModal() {
  return RunModal(parent_);
}

void CTandryActionDlg::OnInitDialog() {
  SetItemText(IDC_ACTION_GROUP, conduitName_);
  ShowChoice(choice_);
  SetCheck(IDC_ACTION_SET_AS_DEFAULT, setAsDefault_);
}

void CTandryActionDlg::ShowChoice(int32_t choice) {
  shownChoice_ = choice;
  for (size_t i = 0; i < kChoiceControls.size(); ++i) {
    SetCheck(kChoiceControls[i], static_cast<int32_t>(i) == choice);
  }
}

void CTandryActionDlg::OnCommand(int id, int code) {
  if (const int32_t choice = ChoiceOf(id); choice >= 0) {
    // A press toggles the box; the group always shows exactly the one pressed.
    ShowChoice(choice);
    return;
  }
  if (id == IDC_ACTION_HELP) {
    Help();
    return;
  }
  Dialog::OnCommand(id, code);
}

void CTandryActionDlg::OnOK() {
  if (shownChoice_ >= 0) choice_ = shownChoice_;
  setAsDefault_ = IsChecked(IDC_ACTION_SET_AS_DEFAULT);
  Dialog::OnOK();
}

platform::LResult CTandryActionDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
  if (message == kActionDialogHelpMessage) {
    Help();
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CTandryActionDlg::Help() {
  if (help_) help_(kActionDialogHelpContext);
}
