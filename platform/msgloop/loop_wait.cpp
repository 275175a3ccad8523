// The waiting side of a loop: waiting in poll() for messages, timers and
// descriptors, with the time-out always counted in real time, or telling a
// driving loop what to wait on and taking what its poll() found.
#include <poll.h>

#include <climits>
#include <cstdint>

#include "platform/msgloop/loop_impl.h"

namespace platform {

namespace {

// Real milliseconds left of timeoutMs since start; -1 for no time-out.
int64_t TimeLeft(int timeoutMs, uint64_t startMs) {
  if (timeoutMs < 0) return -1;
  const uint64_t spent = SteadyClock().NowMs() - startMs;
  return spent >= static_cast<uint64_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int64_t>(spent);
}

int ToPollTimeout(int64_t ms) {
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

bool MessageLoop::RunOnce(int timeoutMs) {
  const uint64_t start = SteadyClock().NowMs();
  while (!QuitPending()) {
    impl_->CollectReady(true);
    if (impl_->queue.Size() > 0) break;
    int64_t wait = TimeLeft(timeoutMs, start);
    if (wait == 0) return true;
    // Timer deadlines come from the loop's clock; a test clock that stands
    // still only makes these waits end without a tick.
    const int64_t untilTimer = impl_->timers.MsUntilNext(impl_->Now());
    if (untilTimer >= 0 && (wait < 0 || untilTimer < wait)) wait = untilTimer;
    if (impl_->PollWatches(ToPollTimeout(wait), true, nullptr) < 0) return true;
  }
  // What is waiting now, not what its handlers post meanwhile.
  const size_t waiting = impl_->queue.Size();
  Pump(waiting > INT_MAX ? INT_MAX : static_cast<int>(waiting));
  return !QuitPending();
}

void MessageLoop::PrepareWait(WaitSet& set) {
  set.fds.clear();
  set.fds.push_back(pollfd{.fd = impl_->queue.wakeFd(), .events = POLLIN, .revents = 0});
  impl_->watches.AppendArmed(set.fds, nullptr);
  if (impl_->queue.Size() > 0) {
    set.timeoutMs = 0;
  } else if (impl_->timers.Empty()) {
    set.timeoutMs = -1;
  } else {
    set.timeoutMs = ToPollTimeout(impl_->timers.MsUntilNext(impl_->Now()));
  }
}

bool MessageLoop::DispatchReady(const pollfd* results, size_t count) {
  if (results) {
    for (size_t i = 0; i < count; ++i) impl_->TakeResult(results[i]);
    if (count > 0) impl_->NotePolled();
  }
  impl_->QueueDueTimers();
  // What is waiting now, not what its handlers post meanwhile.
  const size_t waiting = impl_->queue.Size();
  Pump(waiting > INT_MAX ? INT_MAX : static_cast<int>(waiting));
  return !QuitPending();
}

int MessageLoop::Run() {
  for (;;) {
    if (RunOnce(-1)) continue;
    detail::QueuedMessage front;
    if (impl_->queue.Front(front) && front.msg.message == WM_QUIT) {
      impl_->queue.Pop(front);
      return static_cast<int>(front.msg.wParam);
    }
  }
}

int MessageLoop::WaitFd(int fd, uint32_t bits, int timeoutMs) {
  if (fd < 0) return -1;
  const uint64_t start = SteadyClock().NowMs();
  int result = 0;
  for (;;) {
    const int64_t left = TimeLeft(timeoutMs, start);
    pollfd target{.fd = fd, .events = detail::PollEventsFor(bits), .revents = 0};
    if (impl_->PollWatches(ToPollTimeout(left), false, &target) < 0) {
      result = -1;
      break;
    }
    if (target.revents) {
      result = static_cast<int>(detail::ReadyBitsOf(target.revents));
      break;
    }
    if (left == 0 || TimeLeft(timeoutMs, start) == 0) break;
  }
  impl_->QueueDueTimers();
  return result;
}

}  // namespace platform
