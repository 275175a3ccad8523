// The timed problem dialog shown after a session: OK, View Log, or the
// countdown's end. It has no close box, and Escape does not end it.
#pragma once

#include "platform/ui/toolkit/timed_dialog.h"

namespace platform::ui {

class CProblemDlg : public CTimedPromptDialog {
 public:
  // With IDD_PROBLEM or IDD_INTERRUPTED. DoModal answers IDOK,
  // IDC_VIEW_LOG or IDTIMEOUT.
  CProblemDlg(int templateId, Hwnd parent);
  ~CProblemDlg() override;

 protected:
  // As the prompt's, then centred on the desktop instead.
  void OnInitDialog() override;
  void OnCancel() override {}
  void OnCommand(int id, int code) override;
};

}  // namespace platform::ui
