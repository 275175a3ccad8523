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

  // Turns due timers, and ready descriptors when a look at them is due (see
  // Peek) or forcePoll asks for one, into waiting messages.
  void CollectReady(bool forcePoll);
  void QueueDueTimers();
  void QueueDueTimers(uint64_t nowMs);
  // poll() over the armed watches, plus the wake-up descriptor and one extra
  // descriptor when asked, for up to timeoutMs (-1 = forever). Each watch found
  // ready gets its message queued and is disarmed. Returns poll()'s count, 0
  // after an interruption, -1 on a poll error.
  int PollWatches(int timeoutMs, bool withWake, pollfd* extra);
  // Takes one result of a poll made by a driving loop.
  void TakeResult(const pollfd& result);
  // Queues the message of a watch found ready and disarms it.
  void Deliver(detail::FdWatch& watch, short revents);
  void NotePolled();
  // Re-arms the source of a message that has just left the queue.
  void NoteTaken(const detail::QueuedMessage& item);
  // Validates and adds a watch, dropping the message of one it replaces.
  uint32_t AddWatch(detail::FdWatch watch);
  // Re-arms a watch after its message was dispatched (or drops an invalid one).
  void Rearm(uint32_t watchId);
  void DropWatchMessages(const std::vector<uint32_t>& watchIds);
  void DropTimerMessages(const std::vector<detail::TimerKey>& keys);
  // Kills the timers and watches of a window and drops its waiting messages.
  void ForgetWindow(Hwnd hwnd);
  // True when registrations are refused: the current owner was removed.
  bool OwnerEnded() const;

  Clock* clock;               // null = the steady clock
  WaitFunction waitFunction;  // null: poll()
  std::thread::id thread;
  MessageLoop* previous = nullptr;  // the thread's current loop before this one
  detail::MessageQueue queue;
  detail::TimerTable timers;
  detail::FdWatchSet watches;
  // When the watches were last polled, and whether one was added or
  // re-armed since.
  uint64_t lastFdPollMs = 0;
  bool fdPollWanted = true;
  RegistrationOwner currentOwner = 0;
  std::vector<RegistrationOwner> endedOwners;

  // Makes owner the current one while the loop runs its window procedure or
  // callback, so that what the callee registers belongs to the same owner.
  class RunningAs {
   public:
    RunningAs(Impl& impl, RegistrationOwner owner) : impl_(impl), previous_(impl.currentOwner) {
      impl.currentOwner = owner;
    }
    ~RunningAs() { impl_.currentOwner = previous_; }
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;

   private:
    Impl& impl_;
    RegistrationOwner previous_;
  };
};

}  // namespace platform
