// The keep-alive timer service: four slots, one worker thread that sleeps on a
// wake-up signal until the earliest active slot is due.
//
// Each start makes a fresh service object that the worker shares. Should a
// worker fail to end in time, it is left to finish on its own object, so that
// a later start never meets it.
#include "transport/timer_service.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace timersvc {
namespace {

using std::chrono::milliseconds;

constexpr uint64_t kNoPlan = ~uint64_t{0};  // wait without limit
constexpr uint64_t kMinWaitMs = 50;
constexpr milliseconds kStopWait{120000};
constexpr milliseconds kTestPassWait{10000};
constexpr int kTickReason = 1;

// The clock: milliseconds since the process began, or the test's clock.
const auto kProcessStart = std::chrono::steady_clock::now();
std::atomic<ClockFn> gTestClock{nullptr};

uint64_t Now() {
  if (ClockFn clock = gTestClock.load()) return clock();
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - kProcessStart)
      .count();
}

// A semaphore of count 0 or 1: releases that come while one is pending merge.
class WakeSignal {
 public:
  void Release() {
    {
      std::lock_guard hold(lock_);
      set_ = true;
    }
    changed_.notify_one();
  }

  // Returns on a release (taking it) or once waitMs of real time have passed.
  void Wait(uint64_t waitMs) {
    std::unique_lock hold(lock_);
    auto released = [this] { return set_; };
    if (waitMs == kNoPlan) {
      changed_.wait(hold, released);
    } else {
      // Longer waits only re-plan early; this keeps the time arithmetic in range.
      constexpr uint64_t kLongestWaitMs = uint64_t{1} << 31;
      changed_.wait_for(hold, milliseconds(std::min(waitMs, kLongestWaitMs)), released);
    }
    set_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

struct Slot {
  bool inUse = false;
  uint64_t periodMs = 0;  // requested period plus 1
  uint64_t dueMs = 0;
  TimerCallback callback = nullptr;
  void* userData = nullptr;
  int suspendCount = 0;  // 0 = active
};

struct Service {
  // Guards the slots and the planned wake time; callbacks run with it held,
  // and may call the slot operations again.
  std::recursive_mutex lock;
  Slot slots[kTimerSlots];
  uint64_t plannedWakeMs = kNoPlan;
  std::atomic<bool> stop{false};
  WakeSignal wake;

  // The worker's progress: passes begun and done, and its end.
  std::mutex progressLock;
  std::condition_variable progress;
  uint64_t passesBegun = 0;
  uint64_t passesDone = 0;
  bool ended = false;
};

// Start and stop come one at a time; the current service is swapped under its
// own short lock, which the worker's callbacks take too.
struct Control {
  std::mutex lifecycle;
  std::thread worker;
  std::mutex currentLock;
  std::shared_ptr<Service> current;
};

Control& Ctl() {
  static Control* control = new Control;  // outlives every static destructor
  return *control;
}

std::shared_ptr<Service> Current(int kind) {
  if (kind != kTimerKindThread) return nullptr;
  Control& c = Ctl();
  std::lock_guard hold(c.currentLock);
  return c.current;
}

// The slot of an id, with the service lock held; null when the operation fails.
Slot* FindSlot(Service& s, int id) {
  if (s.stop || id < 1 || id > kTimerSlots) return nullptr;
  Slot& slot = s.slots[id - 1];
  return slot.inUse ? &slot : nullptr;
}

void CallDueSlots(Service& s) {
  uint64_t now = Now();
  for (int i = 0; i < kTimerSlots && !s.stop; ++i) {
    Slot& slot = s.slots[i];
    if (!slot.inUse || slot.suspendCount != 0 || slot.dueMs > now) continue;
    slot.dueMs = now + slot.periodMs;
    if (slot.callback != nullptr)
      slot.callback(kTimerKindThread, i + 1, slot.userData, kTickReason);
  }
}

// The next wait: a suspended slot still wakes the worker once per period.
uint64_t PlanWait(const Slot (&slots)[kTimerSlots], uint64_t now) {
  uint64_t wait = kNoPlan;
  for (const Slot& slot : slots) {
    if (!slot.inUse) continue;
    uint64_t contribution;
    if (slot.suspendCount > 0) {
      contribution = slot.periodMs;
    } else if (slot.dueMs <= now) {
      wait = kMinWaitMs;
      break;
    } else {
      contribution = slot.dueMs - now;
    }
    wait = std::min(wait, contribution);
  }
  return std::max(wait, kMinWaitMs);
}

// Keep-alive ticks should not starve behind busy threads; without the right to
// raise the priority the thread runs at the normal one.
void RaiseWorkerPriority() {
  pid_t tid = gettid();
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, tid);
  if (errno == 0) setpriority(PRIO_PROCESS, tid, nice - 2);
}

void RunWorker(std::shared_ptr<Service> s) {
  RaiseWorkerPriority();
  uint64_t waitMs = kNoPlan;
  for (;;) {
    s->wake.Wait(waitMs);
    if (s->stop) break;
    {
      std::lock_guard hold(s->progressLock);
      ++s->passesBegun;
    }
    {
      std::lock_guard hold(s->lock);
      CallDueSlots(*s);
      uint64_t now = Now();
      waitMs = PlanWait(s->slots, now);
      s->plannedWakeMs = waitMs == kNoPlan ? kNoPlan : now + waitMs;
    }
    {
      std::lock_guard hold(s->progressLock);
      s->passesDone = s->passesBegun;
    }
    s->progress.notify_all();
  }
  {
    std::lock_guard hold(s->progressLock);
    s->ended = true;
  }
  s->progress.notify_all();
}

}  // namespace

int StartTimerService() {
  Control& c = Ctl();
  std::lock_guard life(c.lifecycle);
  {
    std::lock_guard hold(c.currentLock);
    if (c.current) return 0;
  }
  auto service = std::make_shared<Service>();
  try {
    c.worker = std::thread(RunWorker, service);
  } catch (const std::system_error&) {
    return 0;
  }
  std::lock_guard hold(c.currentLock);
  c.current = std::move(service);
  return kTimerKindThread;
}

int StopTimerService(int kind) {
  Control& c = Ctl();
  std::lock_guard life(c.lifecycle);
  std::shared_ptr<Service> s = Current(kind);
  if (!s) return -1;
  {
    // Waits for a running callback; no slot is called after this.
    std::lock_guard hold(s->lock);
    for (Slot& slot : s->slots) slot = Slot{};
    s->stop = true;
  }
  {
    std::lock_guard hold(c.currentLock);
    c.current.reset();
  }
  s->wake.Release();
  bool ended;
  if (c.worker.get_id() == std::this_thread::get_id()) {
    ended = false;  // stopped from a callback: the worker ends once it returns
  } else {
    std::unique_lock hold(s->progressLock);
    ended = s->progress.wait_for(hold, kStopWait, [&] { return s->ended; });
  }
  if (ended) {
    c.worker.join();
  } else {
    c.worker.detach();
  }
  return 0;
}

int AddTimer(int kind, TimerCallback callback, uint32_t periodMs, void* userData) {
  if (callback == nullptr) return 0;
  std::shared_ptr<Service> s = Current(kind);
  if (!s) return 0;
  std::lock_guard hold(s->lock);
  if (s->stop) return 0;
  for (int i = 0; i < kTimerSlots; ++i) {
    Slot& slot = s->slots[i];
    if (slot.inUse) continue;
    slot.inUse = true;
    slot.periodMs = uint64_t{periodMs} + 1;
    slot.dueMs = Now() + slot.periodMs;
    slot.callback = callback;
    slot.userData = userData;
    slot.suspendCount = 1;
    return i + 1;
  }
  return 0;
}

int RemoveTimer(int kind, int id) {
  std::shared_ptr<Service> s = Current(kind);
  if (!s) return -1;
  std::lock_guard hold(s->lock);
  Slot* slot = FindSlot(*s, id);
  if (slot == nullptr) return -1;
  *slot = Slot{};
  return 0;
}

int SuspendTimer(int kind, int id) {
  std::shared_ptr<Service> s = Current(kind);
  if (!s) return -1;
  std::lock_guard hold(s->lock);
  Slot* slot = FindSlot(*s, id);
  if (slot == nullptr) return -1;
  ++slot->suspendCount;
  return 0;
}

int ResumeTimer(int kind, int id) {
  std::shared_ptr<Service> s = Current(kind);
  if (!s) return -1;
  bool wake = false;
  {
    std::lock_guard hold(s->lock);
    Slot* slot = FindSlot(*s, id);
    if (slot == nullptr || slot->suspendCount <= 0) return -1;
    if (--slot->suspendCount == 0) {
      slot->dueMs = Now() + slot->periodMs;
      // Re-plan only when the worker would otherwise wake clearly too late.
      wake = slot->dueMs + kMinWaitMs < s->plannedWakeMs;
    }
  }
  if (wake) s->wake.Release();
  return 0;
}

void SetClockForTest(ClockFn clock) {
  gTestClock = clock;
}

bool RunWorkerPassForTest() {
  std::shared_ptr<Service> s = Current(kTimerKindThread);
  if (!s) return false;
  std::unique_lock hold(s->progressLock);
  uint64_t target = s->passesBegun + 1;
  s->wake.Release();
  return s->progress.wait_for(hold, kTestPassWait, [&] { return s->passesDone >= target; });
}

uint64_t WorkerPassesForTest() {
  std::shared_ptr<Service> s = Current(kTimerKindThread);
  if (!s) return 0;
  std::lock_guard hold(s->progressLock);
  return s->passesDone;
}

}  // namespace timersvc
