/*
 * Sets up the two-choice form of the shared dialog; the constructor supplies ids and texts, and
 * the base class does the rest.
 */
#include "suite/vdcmn21/install_dialog.h"

#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/vdcmn21_texts.h"

using platform::ui::ControlKind;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// No help: neither a button nor the key.
CTandryInstallDlg::CTandryInstallDlg(platform::Hwnd parent)
    : CChoiceDlg(IDD_TANDRY_INSTALL, vdcmn21::Text(vdcmn21::IDS_INSTALL_CAPTION), parent,
                 {{IDC_INSTALL_FILES, IDC_INSTALL_DO_NOTHING}, IDC_INSTALL_SET_AS_DEFAULT},
                 kDoNothing) {
  using namespace vdcmn21;
  // The group's text is fixed and OnInitDialog is not overridden, so a name given to
  // SetConduitName is not shown here. The 2 matches the two radio buttons that follow.
  AddControl(IDC_INSTALL_GROUP, ControlKind::kGroupBox, Text(IDS_INSTALL_GROUP)).enclosed = 2;
  AddControl(IDC_INSTALL_FILES, ControlKind::kRadio, Text(IDS_INSTALL_FILES));
  AddControl(IDC_INSTALL_DO_NOTHING, ControlKind::kRadio, Text(IDS_INSTALL_DO_NOTHING));
  AddControl(IDC_INSTALL_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(IDS_INSTALL_SET_AS_DEFAULT));
  AddControl(IDOK, ControlKind::kButton, Text(IDS_OK));
  AddControl(IDCANCEL, ControlKind::kButton, Text(IDS_CANCEL));
}

CTandryInstallDlg::~CTandryInstallDlg() = default;
