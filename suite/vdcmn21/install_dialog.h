// The install conduits' dialog: whether the waiting files are installed at
// the next synchronisations, and whether that becomes the default. The caller
// sets the choice (0 install, 1 do nothing), runs it modally and reads the
// choice and the default box back after OK.
#pragma once

#include <cstdint>

#include "suite/vdcmn21/choice_dialog.h"
#include "suite/vdcmn21/vdcmn21.h"

enum : int {
  IDD_TANDRY_INSTALL = 398,
  IDC_INSTALL_GROUP = 420,
  IDC_INSTALL_FILES = 421,
  IDC_INSTALL_DO_NOTHING = 422,
  IDC_INSTALL_SET_AS_DEFAULT = 423,
};

class VDCMN21_API CTandryInstallDlg : public CChoiceDlg {
 public:
  enum Choice : int32_t { kInstall = 0, kDoNothing = 1 };

  explicit CTandryInstallDlg(platform::Hwnd parent = 0);
  ~CTandryInstallDlg() override;
};
