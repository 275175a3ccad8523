/*
 * Runs a dialog against two window timers started together on opening: the one-second tick counts
 * the remaining time down, rewrites the caption and ends the dialog, while the full-period timer
 * only calls a hook through which a derived dialog may stop the count. A non-zero dismissTimer_ is
 * the sign that a countdown runs, so stopping one means clearing that field. The caption is saved
 * at the first tick and put back when the count stops or the window goes.
 */
#include "platform/ui/toolkit/timed_dialog.h"

#include <algorithm>

#include "platform/settings/settings_store.h"
#include "platform/text/format.h"
#include "platform/ui/main_window.h"
#include "platform/ui/toolkit/toolkit_resources.h"

namespace platform::ui {

CTimedDialog::CTimedDialog(int templateId, Hwnd parent) : Dialog(templateId), parent_(parent) {
  if (const DialogTemplate* t = FindDialogTemplate(templateId)) BuildFrom(*t);
}

CTimedDialog::~CTimedDialog() {
  // Destroyed here and not left to the base: once the base destructor runs, a virtual call no
  // longer reaches this class's OnDestroy.
  Destroy();
}

void CTimedDialog::SetDismissTime(uint32_t ms) {
  dismissTime_ = ms;
}

void CTimedDialog::EnableDismiss(bool enable) {
  dismissEnabled_ = enable;
  if (enable || !counting()) return;
  KillCountdown();
  RestoreCaption();
  // Comes after the timers are gone, so EndsItself() already answers false.
  WantAnswerAgain();
}

int CTimedDialog::DoModal() {
  return RunModal(parent_);
}

void CTimedDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  captionSaved_ = false;
  dismissTimer_ = 0;
  if (!dismissEnabled_ || dismissTime_ == 0) return;
  remaining_ = dismissTime_;
  SetTimer(kCountdownTimerId, kCountdownTickMs);
  dismissTimer_ = SetTimer(kDismissTimerId, dismissTime_);
}

void CTimedDialog::OnTimer(uint32_t id) {
  if (!counting()) return;
  if (id == kCountdownTimerId) {
    CountdownTick();
  } else if (id == kDismissTimerId) {
    OnDismissTimer();
  }
}

void CTimedDialog::CountdownTick() {
  // Saved at the first tick, not on opening, so a caption set during the first second is the one
  // restored.
  if (!captionSaved_) {
    savedCaption_ = caption();
    captionSaved_ = true;
  }
  // The last tick takes whatever is left, so that a time that is not whole
  // seconds ends too.
  if (remaining_ <= kCountdownTickMs) {
    remaining_ = 0;
    KillCountdown();
    RestoreCaption();
    EndDialog(IDTIMEOUT);
    return;
  }
  // With 2500 ms the first two ticks leave 1500 and 500, shown as 2 and 1, and the third ends the
  // dialog at about 3000 ms.
  remaining_ -= kCountdownTickMs;
  // Seconds rounded up: the dialog ends at the next whole second after them.
  const auto seconds = static_cast<int>((remaining_ + kCountdownTickMs - 1) / kCountdownTickMs);
  const std::string pattern = ToolkitString(IDS_DISMISS_COUNTDOWN);
  SetCaption(FillTableText(pattern, {savedCaption_, int64_t{seconds}}).value_or(savedCaption_));
}

void CTimedDialog::KillCountdown() {
  KillTimer(kDismissTimerId);
  KillTimer(kCountdownTimerId);
  dismissTimer_ = 0;
}

void CTimedDialog::RestoreCaption() {
  if (!captionSaved_) return;
  captionSaved_ = false;
  SetCaption(savedCaption_);
}

void CTimedDialog::OnDestroy() {
  dismissTimer_ = 0;  // the window's timers go with it
  // The caption outlives the window here: the next opening starts from the
  // template's, not from a countdown's.
  RestoreCaption();
  Dialog::OnDestroy();
}

CTimedPromptDialog::CTimedPromptDialog(int templateId, Hwnd parent)
    : CTimedDialog(templateId, parent) {}

CTimedPromptDialog::~CTimedPromptDialog() {
  Destroy();
}

void CTimedPromptDialog::OnCommand(int id, int code) {
  if (code == 0 || code == 1) EnableDismiss(false);
  CTimedDialog::OnCommand(id, code);
}

void CTimedPromptDialog::OnInitDialog() {
  CTimedDialog::OnInitDialog();
  Placement p = placement();
  // The base has to start the countdown first, since counting() decides topmost.
  p.topmost = counting();
  p.centring = Centring::kOverOwner;
  SetPlacement(p);
}

void CTimedPromptDialog::OnDismissTimer() {
  // The next entry is the dialog directly above; if this one is last, or not listed, the count
  // goes on.
  const auto& open = OpenDialogs();
  auto self = std::find(open.begin(), open.end(), this);
  if (self == open.end() || std::next(self) == open.end()) return;
  if ((*std::next(self))->kind() == DialogKind::kDialog) EnableDismiss(false);
}

LResult CTimedPromptDialog::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) EnableDismiss(false);
  return CTimedDialog::WindowProc(message, wParam, lParam);
}

CTimedNotifyDialog::CTimedNotifyDialog(int templateId, Hwnd parent, bool notify, int noticeCode)
    : CTimedPromptDialog(templateId, parent), notify_(notify), noticeCode_(noticeCode) {
  Notice(1);
}

CTimedNotifyDialog::~CTimedNotifyDialog() {
  Destroy();
  Notice(0);
}

void CTimedNotifyDialog::Notice(WParam built) const {
  const Hwnd main = MainWindow();
  if (!notify_ || !IsWindow(main)) return;
  SendMessage(main, WM_DIALOG_NOTICE, built, noticeCode_);
}

void LoadDismissTime(CTimedDialog& dialog) {
  const std::string section = std::string(kSuiteKey) + "\\" + kManagerTitle;
  // Capped before the multiplication: 3600 * 1000 fits in 32 bits, while an uncapped number of
  // seconds could overflow.
  const uint32_t seconds = std::min(SettingsStore::ForCurrentUser().GetNumber(
                                        section, "DefaultDismissTime", kDefaultDismissSeconds),
                                    kMaxDismissSeconds);
  dialog.SetDismissTime(seconds * 1000);
}

}  // namespace platform::ui
