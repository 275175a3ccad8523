// Window-less timers whose ticks find their object through one map from
// timer id to object, so that a tick of a timer that is gone is recognised
// and killed instead of reaching freed memory.
#pragma once

#include <cstdint>

#include "platform/msgloop/message_loop.h"

namespace app {

class CPollTimer {
 public:
  explicit CPollTimer(platform::MessageLoop& loop) : loop_(loop) {}
  virtual ~CPollTimer();
  CPollTimer(const CPollTimer&) = delete;
  CPollTimer& operator=(const CPollTimer&) = delete;

  // False while it runs, or when the loop gives no timer.
  bool Start(uint32_t periodMs);
  void Stop();
  uint32_t id() const { return id_; }

  // The loop's tick of a timer: finds the object by id; an unknown id, or
  // one without object, is killed.
  static void PollTimerProc(platform::MessageLoop& loop, uint32_t timerId);

 protected:
  virtual void OnTimer(uint64_t tickTime) = 0;

 private:
  platform::MessageLoop& loop_;
  uint32_t id_ = 0;
};

// Kills a window-less timer and forgets its id.
void KillTimerById(platform::MessageLoop& loop, uint32_t timerId);

}  // namespace app
