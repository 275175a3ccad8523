/*
 * Asks whether the manager may end, in a modal dialog built from a fixed template. The constructor
 * builds the controls, DoModal runs them over the parent, and OnOK records the check box, which
 * the caller reads afterwards through dontAskAgain.
 */
#include "manager/app/exit_dialog.h"

#include "platform/ui/dialog_template.h"

namespace app {
namespace {

const platform::ui::DialogTemplate& ExitTemplate() {
  using K = platform::ui::ControlKind;
  // Built once, on the first call, so the returned reference stays valid for every later dialog.
  static const platform::ui::DialogTemplate kExit{
      .id = IDD_EXIT,
      .caption = "Exit Tandry Manager",
      .controls = {{-1, K::kStatic,
                    "Exiting the Tandry Manager turns off Tandry operations with this PC until it "
                    "is started again.  Do you want to exit?"},
                   {-2, K::kStatic,
                    "You can disable this question by checking the box below; the Tandry Manager "
                    "then exits at once."},
                   {IDC_DONT_ASK_EXIT, K::kCheckBox, "&Don't ask this question again"},
                   {platform::ui::IDOK, K::kButton, "&Yes"},
                   {platform::ui::IDCANCEL, K::kButton, "&No"}}};
  return kExit;
}

}  // namespace

CExitDlg::CExitDlg(platform::Hwnd parent) : Dialog(IDD_EXIT), parent_(parent) {
  BuildFrom(ExitTemplate());
}

CExitDlg::~CExitDlg() {
  Destroy();
}

int CExitDlg::DoModal() {
  return RunModal(parent_);
}

void CExitDlg::OnInitDialog() {
  // Starts from the current placement so that only the centring changes.
  platform::ui::Placement where = placement();
  where.centring = platform::ui::Centring::kOnDesktop;
  SetPlacement(where);
}

void CExitDlg::OnOK() {
  // The box counts only together with Yes; OnOK is the one place that sets dontAskAgain_, so it is
  // still false after any other answer to a new dialog.
  dontAskAgain_ = IsChecked(IDC_DONT_ASK_EXIT);
  EndDialog(platform::ui::IDOK);
}

}  // namespace app
