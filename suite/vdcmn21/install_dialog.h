// The install conduits' dialog: whether the waiting files are installed at
// the next synchronisations, and whether that becomes the default. The caller
// sets the choice (0 install, 1 do nothing), runs it modally and reads the
// choice and the default box back after OK.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"
#include "suite/vdcmn21/vdcmn21.h"

enum : int {
  IDD_TANDRY_INSTALL = 398,
  IDC_INSTALL_GROUP = 420,
  IDC_INSTALL_FILES = 421,
  IDC_INSTALL_DO_NOTHING = 422,
  IDC_INSTALL_SET_AS_DEFAULT = 423,
};

class VDCMN21_API CTandryInstallDlg : public platform::ui::Dialog {
 public:
  enum Choice : int32_t { kInstall = 0, kDoNothing = 1 };

  explicit CTandryInstallDlg(platform::Hwnd parent = 0);
  ~CTandryInstallDlg() override;

  // A value other than the two choices leaves none marked; OK then keeps it.
  void SetChoice(int32_t choice) { choice_ = choice; }
  int32_t choice() const { return choice_; }
  void SetSetAsDefault(bool on) { setAsDefault_ = on; }
  bool setAsDefault() const { return setAsDefault_; }

  // IDOK or IDCANCEL (-1 when it could not open); the members hold the
  // user's answer only after IDOK.
  int DoModal();

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;

 private:
  void ShowChoice(int32_t choice);

  platform::Hwnd parent_;
  int32_t choice_ = kDoNothing;
  bool setAsDefault_ = false;
  int32_t shownChoice_ = -1;
};
