/*
 * Fills the shared choice dialog with the four actions: the constructor hands the base the control
 * ids and help settings and adds the controls, and the base does the marking, the reading back and
 * the help.
 */
#include "suite/vdcmn21/action_dialog.h"

#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/vdcmn21_texts.h"

using platform::ui::ControlKind;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// A box's place in the first list is its choice number, so the list must keep the order of Choice:
// IDC_ACTION_HANDHELD_OVERWRITES stands third and gives 2. The final -1 leaves no box marked until
// SetChoice is called.
CTandryActionDlg::CTandryActionDlg(platform::Hwnd parent)
    : CChoiceDlg(IDD_TANDRY_ACTION, vdcmn21::Text(vdcmn21::IDS_ACTION_CAPTION), parent,
                 {{IDC_ACTION_SYNCHRONIZE, IDC_ACTION_DESKTOP_OVERWRITES,
                   IDC_ACTION_HANDHELD_OVERWRITES, IDC_ACTION_DO_NOTHING},
                  IDC_ACTION_SET_AS_DEFAULT,
                  IDC_ACTION_HELP,
                  kActionDialogHelpMessage,
                  kActionDialogHelpContext},
                 -1) {
  using namespace vdcmn21;
  AddControl(IDC_ACTION_GROUP, ControlKind::kGroupBox).enclosed = 4;
  AddControl(IDC_ACTION_SYNCHRONIZE, ControlKind::kRadio, Text(IDS_ACTION_SYNCHRONIZE));
  AddControl(IDC_ACTION_DESKTOP_OVERWRITES, ControlKind::kRadio,
             Text(IDS_ACTION_DESKTOP_OVERWRITES));
  AddControl(IDC_ACTION_HANDHELD_OVERWRITES, ControlKind::kRadio,
             Text(IDS_ACTION_HANDHELD_OVERWRITES));
  AddControl(IDC_ACTION_DO_NOTHING, ControlKind::kRadio, Text(IDS_ACTION_DO_NOTHING));
  AddControl(IDC_ACTION_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(IDS_SET_AS_DEFAULT));
  AddControl(IDOK, ControlKind::kButton, Text(IDS_OK));
  AddControl(IDCANCEL, ControlKind::kButton, Text(IDS_CANCEL));
  AddControl(IDC_ACTION_HELP, ControlKind::kButton, Text(IDS_HELP));
}

CTandryActionDlg::~CTandryActionDlg() = default;

void CTandryActionDlg::OnInitDialog() {
  // The name arrives through SetConduitName after construction, so the group can take it only once
  // the dialog opens.
  SetItemText(IDC_ACTION_GROUP, conduitName());
  CChoiceDlg::OnInitDialog();
}
