// The expense conduit's action dialog: the shared action dialog with the
// expense conduit's bitmaps, where only "Synchronize the files" and "Do
// Nothing" can be chosen. A choice the conduit cannot offer may still come
// marked from the configuration; OK then keeps it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/dialog.h"
#include "platform/ui/toolkit/bitmap_button.h"
#include "suite/vdcmn21/action_dialog.h"

enum : int {
  IDC_EXPENSE_BITMAP_SYNCHRONIZE = 389,
  IDC_EXPENSE_BITMAP_DESKTOP_OVERWRITES = 408,
  IDC_EXPENSE_BITMAP_HANDHELD_OVERWRITES = 409,
  IDC_EXPENSE_BITMAP_DO_NOTHING = 410,
  IDC_EXPENSE_HELP_COMMAND = 1017,
};

// The bitmaps beside the choices, in the order of the buttons above.
inline constexpr std::array<int, 4> kExpenseChoiceBitmaps = {129, 130, 132, 131};
// The conduit library's own bitmaps, those beside the four choices.
platform::ui::HInstance ExpenseConduitModule();
inline constexpr uint32_t kExpenseDialogHelpContext = kActionDialogHelpContext;

class CExpenseActionDlg : public CTandryActionDlg {
 public:
  explicit CExpenseActionDlg(platform::Hwnd parent = 0);
  ~CExpenseActionDlg() override;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  std::array<platform::ui::CVornBitmapButton, 4> bitmapButtons_;
};
