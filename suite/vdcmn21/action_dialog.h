// The conduits' action dialog: what a conduit is to do at the next
// synchronisations, one of four choices, and whether that becomes its
// default. The caller sets the conduit's name and the choice, runs it
// modally and reads both back after OK.
#pragma once

#include <cstdint>

#include "suite/vdcmn21/choice_dialog.h"
#include "suite/vdcmn21/vdcmn21.h"

enum : int {
  IDD_TANDRY_ACTION = 399,
  IDC_ACTION_GROUP = 403,  // shows the conduit's name
  IDC_ACTION_SYNCHRONIZE = 404,
  IDC_ACTION_DESKTOP_OVERWRITES = 405,
  IDC_ACTION_HANDHELD_OVERWRITES = 406,
  IDC_ACTION_DO_NOTHING = 407,
  IDC_ACTION_SET_AS_DEFAULT = 411,
  IDC_ACTION_HELP = 57670,
};

// The help context of the dialog, for the Help button and the help key.
inline constexpr uint32_t kActionDialogHelpContext = 0x20000 + IDD_TANDRY_ACTION;
// The help key's message to a dialog.
inline constexpr uint32_t kActionDialogHelpMessage = 0x0053;

class VDCMN21_API CTandryActionDlg : public CChoiceDlg {
 public:
  // The choices, as ConduitAction numbers them.
  enum Choice : int32_t {
    kSynchronize = 0,
    kDesktopOverwrites = 1,
    kHandheldOverwrites = 2,
    kDoNothing = 3,
  };

  explicit CTandryActionDlg(platform::Hwnd parent = 0);
  ~CTandryActionDlg() override;

 protected:
  // The group shows the conduit's name.
  void OnInitDialog() override;
};
