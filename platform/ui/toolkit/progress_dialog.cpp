/*
 * Drives the progress window from outside calls and one timer. The constructor builds the
 * controls, binds the pictures and the button to them, then opens the window; OnInitDialog loads
 * the bitmaps. SetProgressState switches pictures and starts or stops the animation, whose state
 * is the single counter shared with OnTimer and OnDestroy.
 */
#include "platform/ui/toolkit/progress_dialog.h"

#include "platform/ui/toolkit/sans_font.h"
#include "platform/ui/toolkit/toolkit_resources.h"

namespace platform::ui {

namespace {
const Bitmap* Loaded(std::optional<Bitmap>& slot, int id) {
  slot = LoadMappedBitmap(ToolkitModule(), id);
  // The pointer leads into slot, and the picture control keeps it without owning it, so slot has
  // to be a member that lasts as long as the control.
  return slot ? &*slot : nullptr;
}
}  // namespace

CProgressDlg::CProgressDlg(Hwnd owner, Hwnd parent) : Dialog(IDD_PROGRESS), owner_(owner) {
  BuildFrom(*FindDialogTemplate(IDD_PROGRESS));
  // Attach looks the control up by id, so this has to follow BuildFrom.
  left_.Attach(*this, IDC_PROGRESS_LEFT);
  middle_.Attach(*this, IDC_PROGRESS_MIDDLE);
  right_.Attach(*this, IDC_PROGRESS_RIGHT);
  button_.Attach(*this, IDC_PROGRESS_BUTTON);
  Open(parent);
}

CProgressDlg::~CProgressDlg() {
  // Called while this class is still whole: from the base destructor, a virtual call would no
  // longer reach the OnDestroy here that stops the timer.
  Destroy();
}

void CProgressDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  for (int id : {IDC_PROGRESS_STATUS, IDC_PROGRESS_USER}) SetItemFont(id, SmallSansFont());
  left_.SetBitmap(Loaded(leftBitmap_, IDB_PROGRESS_LEFT), 2);
  middle_.SetBitmap(Loaded(middleBitmap_, IDB_PROGRESS_MIDDLE), 2);
  right_.SetBitmap(Loaded(rightBitmap_, IDB_PROGRESS_RIGHT), kAnimationFrames);
  // Without its picture the button is only blank: nothing to report.
  button_.LoadBitmaps(ToolkitModule(), IDB_PROGRESS_BUTTON);
  Placement p = placement();
  p.centring = Centring::kOverOwner;
  p.foreground = true;
  SetPlacement(p);
}

void CProgressDlg::SetStatusText(const char* text) {
  if (text) SetItemText(IDC_PROGRESS_STATUS, text);
}

void CProgressDlg::SetUserText(const char* text) {
  if (text) SetItemText(IDC_PROGRESS_USER, text);
}

void CProgressDlg::SetProgressState(uint32_t state) {
  switch (state) {
    case kShowLeftPicture:
      left_.SetFrame(1, true);
      break;
    case kShowMiddlePicture:
      middle_.SetFrame(1, true);
      break;
    case kStartAnimation:
      // A counter of 0 means stopped. A second start sets no new timer and just shows the current
      // frame again.
      if (counter_ == 0) {
        SetTimer(kAnimationTimerId, kAnimationPeriodMs);
        counter_ = 1;
      }
      right_.SetFrame(counter_, true);
      break;
    case kStopAnimation:
      if (counter_ == 0) break;
      KillTimer(kAnimationTimerId);
      counter_ = 0;
      // The animation comes to rest on frame 11, the last one, and not on the initial frame 0.
      right_.SetFrame(kAnimationFrames - 1, true);
      break;
    default:
      break;
  }
}

void CProgressDlg::EnableCancel(bool enable) {
  EnableItem(IDCANCEL, enable);
}

const CBmpCtrl* CProgressDlg::picture(int id) const {
  switch (id) {
    case IDC_PROGRESS_LEFT:
      return &left_;
    case IDC_PROGRESS_MIDDLE:
      return &middle_;
    case IDC_PROGRESS_RIGHT:
      return &right_;
    default:
      return nullptr;
  }
}

void CProgressDlg::OnCancel() {
  // Disabled before the owner is told, so an owner that enables Cancel again while handling the
  // command is not overruled.
  EnableCancel(false);
  if (owner_ != 0) SendMessage(owner_, WM_COMMAND, kProgressCancelCommand, 0);
}

void CProgressDlg::OnTimer(uint32_t id) {
  // A tick that arrives after the stop finds the counter at 0 and must not set the animation going
  // again.
  if (id != kAnimationTimerId || counter_ == 0) return;
  counter_ = counter_ % (kAnimationFrames - 1) + 1;  // 1 .. 11, then 1 again
  right_.SetFrame(counter_, true);
}

void CProgressDlg::OnDestroy() {
  if (counter_ != 0) KillTimer(kAnimationTimerId);
  counter_ = 0;
  Dialog::OnDestroy();
}

LResult CProgressDlg::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  if (message == WM_SYSCOLORCHANGE) button_.OnSysColorChange();
  return Dialog::WindowProc(message, wParam, lParam);
}

}  // namespace platform::ui
