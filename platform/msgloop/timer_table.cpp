/*
 * Keeps one loop's timers in a plain vector and turns those that are due into WM_TIMER messages. A
 * timer is either counting down or waiting: TakeDue moves it to waiting, and from then on it is
 * left out of every deadline until the flag is cleared, so it has at most one tick outstanding.
 * Times are absolute milliseconds passed in by the caller, who must use the same clock for every
 * call or call Rebase when changing it.
 */
#include "platform/msgloop/timer_table.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace platform::detail {

namespace {
constexpr uint32_t kMaxThreadTimerId = 0xFFFF;
}

// match runs twice, before and after the callbacks are moved out, so it must not look at proc. The
// callbacks die with released on return, after the erase.
template <typename Match>
std::vector<TimerKey> TimerTable::EraseWhere(const Match& match) {
  std::vector<TimerKey> keys;
  std::vector<std::shared_ptr<const TimerProc>> released;
  for (Timer& t : timers_) {
    if (!match(t)) continue;
    keys.emplace_back(t.hwnd, t.id);
    released.push_back(std::move(t.proc));
  }
  std::erase_if(timers_, match);
  return keys;
}

void TimerTable::Set(Hwnd hwnd, uint32_t id, uint32_t periodMs, TimerProc proc,
                     RegistrationOwner owner, uint64_t nowMs) {
  Timer* timer = Find(hwnd, id);
  if (!timer) {
    timer = &timers_.emplace_back();
    timer->hwnd = hwnd;
    timer->id = id;
  }
  // The callback it replaces goes when the table is whole again.
  std::shared_ptr<const TimerProc> released = std::move(timer->proc);
  timer->periodMs = std::max(periodMs, MessageLoop::kMinTimerPeriodMs);
  // An empty proc leaves the pointer null, since the old callback was moved out above.
  if (proc) timer->proc = std::make_shared<const TimerProc>(std::move(proc));
  timer->owner = owner;
  // Clears only the flag; a tick already queued has to be removed by the caller.
  timer->waiting = false;
  StartPeriod(*timer, nowMs);
}

bool TimerTable::Kill(Hwnd hwnd, uint32_t id) {
  return !EraseWhere([&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }).empty();
}

void TimerTable::KillAllOf(Hwnd hwnd) {
  EraseWhere([&](const Timer& t) { return t.hwnd == hwnd; });
}

std::vector<TimerKey> TimerTable::KillAllOwnedBy(RegistrationOwner owner) {
  return EraseWhere([&](const Timer& t) { return t.owner == owner; });
}

// The pointer is good only until a timer is added or erased, as either may move the vector's
// elements.
Timer* TimerTable::Find(Hwnd hwnd, uint32_t id) {
  for (Timer& t : timers_) {
    if (t.hwnd == hwnd && t.id == id) return &t;
  }
  return nullptr;
}

uint32_t TimerTable::FreeThreadTimerId() {
  // Ids advance before they wrap, so a stale WM_TIMER of a killed timer is
  // not taken for a new one's.
  for (uint32_t tries = 0; tries < kMaxThreadTimerId; ++tries) {
    // Counts 1 to 0xFFFF and then 1 again, since 0xFFFF % 0xFFFF + 1 is 1. It never yields 0,
    // which means no free id.
    lastThreadTimerId_ = lastThreadTimerId_ % kMaxThreadTimerId + 1;
    if (!Find(0, lastThreadTimerId_)) return lastThreadTimerId_;
  }
  return 0;
}

std::vector<Message> TimerTable::TakeDue(uint64_t nowMs) {
  std::vector<Timer*> due;
  for (Timer& t : timers_) {
    if (!t.waiting && t.dueMs <= nowMs) due.push_back(&t);
  }
  // Stable, so timers due at the same moment keep their table order.
  std::stable_sort(due.begin(), due.end(),
                   [](const Timer* a, const Timer* b) { return a->dueMs < b->dueMs; });
  std::vector<Message> messages;
  for (Timer* t : due) {
    // dueMs stays in the past here, so a timer ten periods late still yields a single message.
    t->waiting = true;
    messages.push_back(Message{.hwnd = t->hwnd, .message = WM_TIMER, .wParam = t->id});
  }
  return messages;
}

int64_t TimerTable::MsUntilNext(uint64_t nowMs) const {
  int64_t best = -1;
  for (const Timer& t : timers_) {
    if (t.waiting) continue;
    // The values are unsigned: due at 100 with now at 130 would wrap to a huge wait, so an overdue
    // timer counts as 0.
    int64_t left = t.dueMs > nowMs ? static_cast<int64_t>(t.dueMs - nowMs) : 0;
    if (best < 0 || left < best) best = left;
  }
  return best;
}

uint64_t TimerTable::NextDueMs() const {
  uint64_t best = std::numeric_limits<uint64_t>::max();
  for (const Timer& t : timers_) {
    if (!t.waiting) best = std::min(best, t.dueMs);
  }
  return best;
}

void TimerTable::Rebase(uint64_t oldNowMs, uint64_t newNowMs) {
  for (Timer& t : timers_) {
    // Due at 500 when the old clock reads 300 leaves 200, so with the new clock at 10 it is due at
    // 210. An overdue timer becomes due at once.
    uint64_t left = t.dueMs > oldNowMs ? t.dueMs - oldNowMs : 0;
    t.dueMs = newNowMs + left;
  }
}

}  // namespace platform::detail
