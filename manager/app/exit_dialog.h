// The question before the manager ends: "&Yes" (IDOK) ends it, "&No"
// (IDCANCEL) keeps it running; the box stops the question for good.
#pragma once

#include "platform/ui/dialog.h"

namespace app {

enum : int {
  IDD_EXIT = 10013,
  IDC_DONT_ASK_EXIT = 10042,
};

class CExitDlg : public platform::ui::Dialog {
 public:
  explicit CExitDlg(platform::Hwnd parent);
  ~CExitDlg() override;
  int DoModal();
  bool dontAskAgain() const { return dontAskAgain_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;

 private:
  platform::Hwnd parent_;
  bool dontAskAgain_ = false;
};

}  // namespace app
