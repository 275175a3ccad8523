// Window timers and window-less timers of a loop.
#include <utility>

#include "platform/msgloop/loop_impl.h"
#include "platform/msgloop/window_registry.h"

namespace platform {

uint32_t MessageLoop::SetTimer(Hwnd hwnd, uint32_t id, uint32_t periodMs) {
  if (hwnd == 0 || id == 0 || impl_->OwnerEnded() ||
      !detail::WindowRegistry::Get().Find(hwnd, this)) {
    return 0;
  }
  impl_->DropTimerMessages({{hwnd, id}});  // a restart starts afresh
  impl_->timers.Set(hwnd, id, periodMs, nullptr, impl_->currentOwner, impl_->Now());
  return id;
}

bool MessageLoop::KillTimer(Hwnd hwnd, uint32_t id) {
  if (!impl_->timers.Kill(hwnd, id)) return false;
  impl_->DropTimerMessages({{hwnd, id}});
  return true;
}

uint32_t MessageLoop::SetTimer(uint32_t periodMs, TimerProc proc) {
  if (impl_->OwnerEnded()) return 0;
  const uint32_t id = impl_->timers.FreeThreadTimerId();
  if (id == 0) return 0;
  impl_->DropTimerMessages({{0, id}});  // a stray one of an earlier timer with this id
  impl_->timers.Set(0, id, periodMs, std::move(proc), impl_->currentOwner, impl_->Now());
  return id;
}

bool MessageLoop::KillTimer(uint32_t timerId) {
  return KillTimer(0, timerId);
}

}  // namespace platform
