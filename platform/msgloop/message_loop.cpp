// The loop's queue side: making loops, posting, sending, taking and
// dispatching messages, and the free functions.
#include "platform/msgloop/message_loop.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "platform/msgloop/loop_impl.h"
#include "platform/msgloop/window_registry.h"

namespace platform {

namespace {

// The loop made last and not yet destroyed on this thread. The constructor sets it and the
// destructor puts the one before it back, so loops nest like a stack.
thread_local MessageLoop* tCurrentLoop = nullptr;
thread_local std::unique_ptr<MessageLoop> tThreadLoop;  // made by Current()

detail::WindowRegistry& Registry() {
  return detail::WindowRegistry::Get();
}

// A WParam can be wider than a timer id. Without this check a posted WM_TIMER with wParam
// 0x100000001 would be cut down to 1 and taken for timer 1.
bool IsTimerId(WParam wParam) {
  return wParam <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

MessageLoop& MessageLoop::Current() {
  // The constructor sets tCurrentLoop itself, so the pointer is valid on the next line.
  if (!tCurrentLoop) tThreadLoop = std::make_unique<MessageLoop>();
  return *tCurrentLoop;
}

MessageLoop::MessageLoop(Clock* clock) : impl_(std::make_unique<Impl>(clock)) {
  impl_->previous = tCurrentLoop;
  tCurrentLoop = this;
}

MessageLoop::~MessageLoop() {
  // Windows still alive become handles of nothing; their objects may be
  // destroyed later, from any thread.
  Registry().RemoveAllOf(this);
  if (tCurrentLoop == this) tCurrentLoop = impl_->previous;
}

void MessageLoop::SetClock(Clock* clock) {
  // Must be read before the clock is swapped: Rebase needs the same moment on both clocks to carry
  // running timers over.
  const uint64_t before = impl_->Now();
  impl_->clock = clock;
  impl_->timers.Rebase(before, impl_->Now());
  impl_->fdPollWanted = true;  // the time of the last poll was by the other clock
}

void MessageLoop::SetWaitFunction(WaitFunction fn) {
  impl_->waitFunction = std::move(fn);
}

Clock& MessageLoop::clock() {
  return impl_->CurrentClock();
}

bool MessageLoop::Post(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  const Message msg{.hwnd = hwnd, .message = message, .wParam = wParam, .lParam = lParam};
  // A thread message has no window to look up, so it goes straight into this loop's queue.
  if (hwnd == 0) {
    impl_->queue.Push(detail::QueuedMessage{.msg = msg});
    return true;
  }
  return Registry().PostToWindow(hwnd, msg, this);
}

LResult MessageLoop::Send(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  RegistrationOwner owner = 0;
  Window* window = Registry().Find(hwnd, this, &owner);
  if (!window) return 0;
  // Whatever the procedure registers while it runs belongs to the window's owner, not to the
  // sender's.
  Impl::RunningAs running(*impl_, owner);
  return window->WindowProc(message, wParam, lParam);
}

void MessageLoop::Quit(int exitCode) {
  // Widened through intptr_t so that a negative code survives: -1 sets all bits of wParam, and
  // Run() casts it back to -1.
  Post(0, WM_QUIT, static_cast<WParam>(static_cast<intptr_t>(exitCode)));
}

bool MessageLoop::Peek(Message& out, bool remove) {
  impl_->CollectReady(false);
  detail::QueuedMessage item;
  if (remove) {
    if (!impl_->queue.Pop(item)) return false;
    // Only a message really taken frees its timer for another tick; a mere look leaves it waiting.
    impl_->NoteTaken(item);
  } else if (!impl_->queue.Front(item)) {
    return false;
  }
  out = item.msg;
  return true;
}

// Messages go to a window by handle, or with hwnd 0 to a timer or watch callback. Everything is
// looked up afresh, since the window, timer or watch may have gone after the message was taken;
// such a message answers 0.
LResult MessageLoop::Dispatch(const Message& msg) {
  if (msg.hwnd != 0) {
    RegistrationOwner owner = 0;
    Window* window = Registry().Find(msg.hwnd, this, &owner);
    if (!window) {
      // Also clears what a window destroyed from another thread left here.
      impl_->ForgetWindow(msg.hwnd);
      return 0;
    }
    if (msg.message == WM_TIMER && IsTimerId(msg.wParam)) {
      detail::Timer* timer = impl_->timers.Find(msg.hwnd, static_cast<uint32_t>(msg.wParam));
      // Started before the procedure runs, so a slow handler does not push the next tick back by
      // its own running time.
      if (timer) detail::TimerTable::StartPeriod(*timer, impl_->Now());
    }
    const detail::FdWatch* watch = impl_->watches.FindDelivered(msg);
    const uint32_t watchId = watch ? watch->id : 0;
    // The procedure may destroy the window, its timers and its watches: only
    // ids are looked at after it returns.
    LResult result = 0;
    {
      Impl::RunningAs running(*impl_, owner);
      result = window->WindowProc(msg.message, msg.wParam, msg.lParam);
    }
    // Re-armed only after the handler has had its chance to read. poll() reports a descriptor for
    // as long as it is ready, so arming earlier could queue the same readiness again from a nested
    // loop.
    if (watchId) impl_->Rearm(watchId);
    return result;
  }
  if (msg.message == WM_TIMER && IsTimerId(msg.wParam)) {
    const auto id = static_cast<uint32_t>(msg.wParam);
    detail::Timer* timer = impl_->timers.Find(0, id);
    if (!timer) return 0;
    detail::TimerTable::StartPeriod(*timer, impl_->Now());
    // Held while it runs: the callback may kill its own timer.
    const std::shared_ptr<const TimerProc> proc = timer->proc;
    if (proc && *proc) {
      Impl::RunningAs running(*impl_, timer->owner);
      (*proc)(id);
    }
    return 0;
  }
  if (msg.message == WM_FD_READY) {
    const detail::FdWatch* watch = impl_->watches.FindDelivered(msg);
    if (!watch) return 0;
    const uint32_t watchId = watch->id;
    // Held while it runs: the callback may unwatch.
    const std::shared_ptr<const FdCallback> callback = watch->callback;
    {
      Impl::RunningAs running(*impl_, watch->owner);
      (*callback)(static_cast<int>(msg.wParam), static_cast<uint32_t>(msg.lParam));
    }
    impl_->Rearm(watchId);
  }
  return 0;
}

// A WM_QUIT is not counted. With A, B, WM_QUIT, C queued, Pump(10) dispatches A and B, returns 2
// and leaves WM_QUIT and C in that order.
int MessageLoop::Pump(int maxMessages) {
  int dispatched = 0;
  Message msg;
  while (dispatched < maxMessages && Peek(msg, true)) {
    if (msg.message == WM_QUIT) {
      // Left for the outer loop, which ends on it.
      impl_->queue.PushFront(detail::QueuedMessage{.msg = msg});
      break;
    }
    Dispatch(msg);
    ++dispatched;
  }
  return dispatched;
}

// Looks through the whole queue, so it is true even while other messages stand before the WM_QUIT.
// RunOnce then skips waiting but still pumps those first.
bool MessageLoop::QuitPending() const {
  return impl_->queue.HasQuit();
}

size_t MessageLoop::QueuedCount() const {
  return impl_->queue.Size();
}

void MessageLoop::Impl::CollectReady(bool forcePoll) {
  const bool watching = watches.AnyArmed();
  if (!watching && timers.Empty()) return;  // not even the clock is worth reading
  const uint64_t now = Now();
  // A clock that went back counts as time passed.
  if (watching && (forcePoll || fdPollWanted || now < lastFdPollMs ||
                   now - lastFdPollMs >= kFdPollIntervalMs)) {
    PollWatches(0, false, nullptr);
  }
  QueueDueTimers(now);
}

void MessageLoop::Impl::QueueDueTimers() {
  if (!timers.Empty()) QueueDueTimers(Now());
}

void MessageLoop::Impl::QueueDueTimers(uint64_t nowMs) {
  for (const Message& msg : timers.TakeDue(nowMs)) {
    // The origin lets NoteTaken tell a real tick from a WM_TIMER somebody posted by hand.
    queue.Push(detail::QueuedMessage{.msg = msg, .origin = detail::Origin::kTimer});
  }
}

void MessageLoop::Impl::NotePolled() {
  lastFdPollMs = Now();
  fdPollWanted = false;
}

// Lets a timer tick again even if the caller of Peek never dispatches the message. If it does,
// Dispatch starts the period once more: with a period of 50, taken at 100 and dispatched at 130,
// the next tick is due at 180 rather than 150.
void MessageLoop::Impl::NoteTaken(const detail::QueuedMessage& item) {
  if (item.origin != detail::Origin::kTimer) return;
  detail::Timer* timer = timers.Find(item.msg.hwnd, static_cast<uint32_t>(item.msg.wParam));
  if (timer && timer->waiting) {
    timer->waiting = false;
    detail::TimerTable::StartPeriod(*timer, Now());
  }
}

// Handles are not reused, so nothing removed here can belong to a newer window.
void MessageLoop::Impl::ForgetWindow(Hwnd hwnd) {
  timers.KillAllOf(hwnd);
  watches.RemoveAllOf(hwnd);
  queue.RemoveIf([&](const detail::QueuedMessage& q) { return q.msg.hwnd == hwnd; });
}

// Keeps a killed or restarted timer from delivering a tick queued earlier. It matches by window
// and id, not by origin, so hand-posted WM_TIMERs with the same key go too.
void MessageLoop::Impl::DropTimerMessages(const std::vector<detail::TimerKey>& keys) {
  if (keys.empty()) return;
  queue.RemoveIf([&](const detail::QueuedMessage& q) {
    if (q.msg.message != WM_TIMER || !IsTimerId(q.msg.wParam)) return false;
    const detail::TimerKey key(q.msg.hwnd, static_cast<uint32_t>(q.msg.wParam));
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  });
}

// With hwnd 0 the message goes to the calling thread's loop, which is made if there is none.
// Otherwise no loop is named, and the window alone decides where it goes.
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  if (hwnd == 0) return MessageLoop::Current().Post(0, message, wParam, lParam);
  const Message msg{.hwnd = hwnd, .message = message, .wParam = wParam, .lParam = lParam};
  return Registry().PostToWindow(hwnd, msg, nullptr);
}

LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // Looks only on the calling thread's loop: a window living on another one gets nothing and the
  // answer is 0.
  return MessageLoop::Current().Send(hwnd, message, wParam, lParam);
}

bool IsWindow(Hwnd hwnd) {
  return hwnd != 0 && Registry().IsAlive(hwnd);
}

Hwnd FindWindow(const std::string& className, const std::string& title) {
  return Registry().FindByName(&MessageLoop::Current(), className, title);
}

}  // namespace platform
