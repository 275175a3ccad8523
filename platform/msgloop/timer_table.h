// The timers of one loop: window timers keyed by (window, id) and window-less
// timers (window 0) with a callback. Loop thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/msgloop/message_loop.h"

namespace platform::detail {

struct Timer {
  Hwnd hwnd = 0;
  uint32_t id = 0;
  uint32_t periodMs = 0;
  uint64_t dueMs = 0;
  bool waiting = false;  // its WM_TIMER sits in the queue
  RegistrationOwner owner = 0;
  // Window-less timers only. Shared with a dispatch that runs it, so that the
  // callback lives until it returns even when it kills its own timer.
  std::shared_ptr<const TimerProc> proc;
};

using TimerKey = std::pair<Hwnd, uint32_t>;

class TimerTable {
 public:
  // Adds (hwnd, id), or restarts it with the new period and owner: due a
  // period from now.
  void Set(Hwnd hwnd, uint32_t id, uint32_t periodMs, TimerProc proc, RegistrationOwner owner,
           uint64_t nowMs);
  bool Kill(Hwnd hwnd, uint32_t id);
  void KillAllOf(Hwnd hwnd);
  // Kills the owner's timers and returns what they were.
  std::vector<TimerKey> KillAllOwnedBy(RegistrationOwner owner);
  Timer* Find(Hwnd hwnd, uint32_t id);
  bool Empty() const { return timers_.empty(); }

  // An id in 1..0xFFFF that no window-less timer uses, or 0 when all are taken.
  uint32_t FreeThreadTimerId();

  // The WM_TIMER of every due timer that has none waiting, earliest first;
  // those timers are marked waiting.
  std::vector<Message> TakeDue(uint64_t nowMs);
  // Milliseconds until the next timer without a waiting message is due
  // (0 when one is due now), or -1 when there is none.
  int64_t MsUntilNext(uint64_t nowMs) const;
  // When the next timer without a waiting message is due; UINT64_MAX for none.
  uint64_t NextDueMs() const;
  // Keeps every timer's time left across a change of clock.
  void Rebase(uint64_t oldNowMs, uint64_t newNowMs);

  static void StartPeriod(Timer& timer, uint64_t nowMs) { timer.dueMs = nowMs + timer.periodMs; }

 private:
  // Erases the matching timers and returns what they were. Their callbacks
  // are destroyed last, when the table is whole again, since a callback's
  // destruction may call back into the loop.
  template <typename Match>
  std::vector<TimerKey> EraseWhere(const Match& match);

  std::vector<Timer> timers_;
  uint32_t lastThreadTimerId_ = 0;
};

}  // namespace platform::detail
