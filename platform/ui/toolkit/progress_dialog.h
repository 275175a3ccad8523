// CProgressDlg: the modeless session progress window. It shows a status
// and a user text, three pictures (the left and middle ones light up as the
// session gets going, the right one animates while data moves) and a Cancel
// button that asks its owner to cancel without closing the window. The
// owner destroys it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/dialog.h"
#include "platform/ui/toolkit/bitmap_button.h"
#include "platform/ui/toolkit/bmp_ctrl.h"

namespace platform::ui {

// Sent to the owner (WM_COMMAND, lParam 0) when the user cancels.
inline constexpr WParam kProgressCancelCommand = 101;

enum : uint32_t {
  kShowLeftPicture = 0,
  kShowMiddlePicture = 1,
  kStartAnimation = 2,
  kStopAnimation = 3,
};

inline constexpr uint32_t kAnimationTimerId = 1;
inline constexpr uint32_t kAnimationPeriodMs = 55;
inline constexpr int kAnimationFrames = 12;  // frame 0 shows until the animation first runs

class CProgressDlg final : public Dialog {
 public:
  // Opens the window at once, modeless, over parent. The cancel command
  // goes to owner (0: nobody).
  CProgressDlg(Hwnd owner, Hwnd parent);
  ~CProgressDlg() override;

  // A null text changes nothing.
  void SetStatusText(const char* text);
  void SetUserText(const char* text);
  // kShowLeftPicture, kShowMiddlePicture, kStartAnimation, kStopAnimation;
  // any other value does nothing.
  void SetProgressState(uint32_t state);
  void EnableCancel(bool enable);

  Hwnd cancelOwner() const { return owner_; }
  // 0 while the animation is stopped, else the frame last shown.
  int animationCounter() const { return counter_; }
  // One of the three pictures by control id; null for another id.
  const CBmpCtrl* picture(int id) const;
  const CVornBitmapButton& button() const { return button_; }

 protected:
  void OnInitDialog() override;
  // Disables Cancel and tells the owner; the window stays.
  void OnCancel() override;
  void OnTimer(uint32_t id) override;
  void OnDestroy() override;
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override;

 private:
  Hwnd owner_;
  std::optional<Bitmap> leftBitmap_, middleBitmap_, rightBitmap_;
  CBmpCtrl left_, middle_, right_;
  CVornBitmapButton button_;
  int counter_ = 0;
};

}  // namespace platform::ui
