/*
 * Adds to the timed prompt a place at the desktop's centre and a View Log click that ends the
 * dialog with that button's id. Both handlers run the base's version first.
 */
#include "platform/ui/toolkit/problem_dialog.h"

#include "platform/ui/toolkit/toolkit_resources.h"

namespace platform::ui {

CProblemDlg::CProblemDlg(int templateId, Hwnd parent) : CTimedPromptDialog(templateId, parent) {}

CProblemDlg::~CProblemDlg() {
  Destroy();
}

void CProblemDlg::OnInitDialog() {
  CTimedPromptDialog::OnInitDialog();
  Placement p = placement();
  p.centring = Centring::kOnDesktop;
  SetPlacement(p);
}

void CProblemDlg::OnCommand(int id, int code) {
  CTimedPromptDialog::OnCommand(id, code);
  if (id == IDC_VIEW_LOG && code == BN_CLICKED) EndDialog(IDC_VIEW_LOG);
}

}  // namespace platform::ui
