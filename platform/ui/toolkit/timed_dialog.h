// Dialogs that end themselves: CTimedDialog counts down a dismiss time in
// its caption and ends with IDTIMEOUT when it runs out; CTimedPromptDialog
// also stays on top and stops counting as soon as the user does something;
// CTimedNotifyDialog also tells the thread's main window when it is built and
// destroyed. The countdown runs on window timers of the thread's message
// loop, so it keeps ticking under nested modal runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

namespace platform::ui {

// Sent by CTimedNotifyDialog to the thread's main window: wParam 1 when the
// dialog is built, 0 when it is destroyed; lParam its notice code.
inline constexpr uint32_t WM_DIALOG_NOTICE = 0xBEC7;

// The countdown's timers: the full period, and the one-second tick.
enum : uint32_t { kDismissTimerId = 1, kCountdownTimerId = 2 };
inline constexpr uint32_t kCountdownTickMs = 1000;

// DefaultDismissTime, in seconds: absent means 60, 0 never dismisses, and a
// stored value above one hour counts as one hour.
inline constexpr uint32_t kDefaultDismissSeconds = 60;
inline constexpr uint32_t kMaxDismissSeconds = 3600;

class CTimedDialog : public Dialog {
 public:
  // Built from the toolkit's template of that id when it has one (else the
  // derived dialog adds its controls).
  CTimedDialog(int templateId, Hwnd parent);
  ~CTimedDialog() override;

  // Milliseconds; 0 never dismisses. Counts from the next opening.
  void SetDismissTime(uint32_t ms);
  // False stops a running countdown and puts the caption back. Either value
  // is kept for the next opening; true does not restart a stopped countdown.
  void EnableDismiss(bool enable);
  // Runs it modally over its parent: the id of the button that ended it, or
  // IDTIMEOUT when the countdown ran out.
  int DoModal();

  uint32_t dismissTime() const { return dismissTime_; }
  bool dismissEnabled() const { return dismissEnabled_; }
  bool counting() const { return dismissTimer_ != 0; }
  uint32_t remainingTime() const { return remaining_; }
  Hwnd parent() const { return parent_; }
  bool EndsItself() const override { return counting(); }

 protected:
  // Starts the countdown when dismissing is enabled and the time is not 0.
  void OnInitDialog() override;
  void OnTimer(uint32_t id) override;
  void OnDestroy() override;
  // The full-period timer ticked while the countdown runs.
  virtual void OnDismissTimer() {}

 private:
  void CountdownTick();
  void KillCountdown();
  void RestoreCaption();

  Hwnd parent_;
  uint32_t dismissTime_ = 0;
  bool dismissEnabled_ = true;
  uint32_t dismissTimer_ = 0;  // non-zero while the countdown runs
  bool captionSaved_ = false;
  std::string savedCaption_;
  uint32_t remaining_ = 0;
};

class CTimedPromptDialog : public CTimedDialog {
 public:
  CTimedPromptDialog(int templateId, Hwnd parent);
  ~CTimedPromptDialog() override;

 protected:
  // Every menu, accelerator, button or selection command stops the
  // countdown, then is handled as usual.
  void OnCommand(int id, int code) override;
  // The countdown; topmost while it runs; centred over the owner.
  void OnInitDialog() override;
  // Another dialog of the program directly above this one stops the
  // countdown: its user is here, busy with that one.
  void OnDismissTimer() override;
  // A mouse button pressed on the dialog stops the countdown.
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override;
};

class CTimedNotifyDialog : public CTimedPromptDialog {
 public:
  // With notify set, sends WM_DIALOG_NOTICE (1, noticeCode) to the thread's
  // main window when there is one.
  CTimedNotifyDialog(int templateId, Hwnd parent, bool notify, int noticeCode);
  // Destroys the window, then sends WM_DIALOG_NOTICE (0, noticeCode) likewise.
  ~CTimedNotifyDialog() override;

  bool notify() const { return notify_; }
  int noticeCode() const { return noticeCode_; }

 private:
  void Notice(WParam built) const;

  bool notify_;
  int noticeCode_;
};

// Sets the dialog's dismiss time from DefaultDismissTime in the manager's
// section of the settings (seconds; see kDefaultDismissSeconds).
void LoadDismissTime(CTimedDialog& dialog);

}  // namespace platform::ui
