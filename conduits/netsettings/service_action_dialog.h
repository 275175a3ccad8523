// The network-settings conduit's action dialog: install the waiting service
// templates at the next synchronisations, or do nothing, and whether that
// becomes the default. The caller sets the conduit's name and the choice,
// runs it modally and reads both back after OK.
#pragma once

#include <cstdint>

#include "platform/ui/graphics.h"
#include "platform/ui/toolkit/bitmap_button.h"
#include "suite/vdcmn21/choice_dialog.h"

enum : int {
  IDD_SERVICE_ACTION = 20203,
  IDC_SERVICE_GROUP = 20204,
  IDC_SERVICE_INSTALL = 20205,
  IDC_SERVICE_DO_NOTHING = 20206,
  IDC_SERVICE_SET_AS_DEFAULT = 20207,
  IDC_SERVICE_HELP = 57670,
  IDC_SERVICE_INSTALL_ICON = 21000,
  IDC_SERVICE_DO_NOTHING_ICON = 21001,
};

inline constexpr int IDB_SERVICE_INSTALL = 20202;
inline constexpr int IDB_SERVICE_DO_NOTHING = 20201;
inline constexpr uint32_t kServiceDialogHelpContext = 0x2018F;
// The help key's message to a dialog.
inline constexpr uint32_t kServiceDialogHelpMessage = 0x0053;

// The conduit library's own bitmaps, those beside the two choices.
platform::ui::HInstance ServiceConduitModule();

class CServiceActionDlg : public CChoiceDlg {
 public:
  enum Choice : int32_t { kInstall = 0, kDoNothing = 1 };

  explicit CServiceActionDlg(platform::Hwnd parent = 0);
  ~CServiceActionDlg() override;

  const platform::ui::CVornBitmapButton& installButton() const { return installButton_; }
  const platform::ui::CVornBitmapButton& doNothingButton() const { return doNothingButton_; }

 protected:
  void OnInitDialog() override;
  // A double click on a choice acts as OK.
  void OnCommand(int id, int code) override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  platform::ui::CVornBitmapButton installButton_;
  platform::ui::CVornBitmapButton doNothingButton_;
};
