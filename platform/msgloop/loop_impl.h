// The inside of a MessageLoop, shared by the files that implement it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/msgloop/fd_watch_set.h"
#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/message_queue.h"
#include "platform/msgloop/timer_table.h"

namespace platform {

struct MessageLoop::Impl {
  explicit Impl(Clock* clockIn)
      : clock(clockIn), thread(std::this_thread::get_id()), queue(thread) {}

  Clock& CurrentClock() const { return clock ? *clock : SteadyClock(); }
  uint64_t Now() const { return CurrentClock().NowMs(); }

  // Turns ready descriptors (polled without waiting) and due timers into
  // waiting messages.
  void CollectReady();
  void QueueDueTimers();
  // poll() over the armed watches, plus the wake-up descriptor and one extra
  // descriptor when asked, for up to timeoutMs (-1 = forever). Each watch found
  // ready gets its message queued and is disarmed. Returns poll()'s count, 0
  // after an interruption, -1 on a poll error.
  int PollWatches(int timeoutMs, bool withWake, pollfd* extra);
  // Re-arms the source of a message that has just left the queue.
  void NoteTaken(const detail::QueuedMessage& item);
  // Validates and adds a watch, dropping the message of one it replaces.
  uint32_t AddWatch(detail::FdWatch watch);
  // Re-arms a watch after its message was dispatched (or drops an invalid one).
  void Rearm(uint32_t watchId);
  void DropWatchMessages(const std::vector<uint32_t>& watchIds);
  void DropTimerMessage(Hwnd hwnd, uint32_t id);
  // Kills the timers and watches of a window and drops its waiting messages.
  void ForgetWindow(Hwnd hwnd);

  Clock* clock;  // null = the steady clock
  std::thread::id thread;
  MessageLoop* previous = nullptr;  // the thread's current loop before this one
  detail::MessageQueue queue;
  detail::TimerTable timers;
  detail::FdWatchSet watches;
};

}  // namespace platform
