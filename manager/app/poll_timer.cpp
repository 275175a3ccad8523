/*
 * Connects the message loop's timers to CPollTimer objects through one map. Start registers the
 * object under its timer id, each tick looks the id up again, and Stop removes the entry. The
 * callback holds the loop but not the object, so a late tick finds no entry.
 */
#include "manager/app/poll_timer.h"

#include <map>

namespace app {
namespace {

// Only the manager's thread touches it.
std::map<uint16_t, CPollTimer*>& Timers() {
  static std::map<uint16_t, CPollTimer*> timers;
  return timers;
}

}  // namespace

CPollTimer::~CPollTimer() {
  Stop();
}

bool CPollTimer::Start(uint32_t periodMs) {
  if (id_ != 0) return false;
  platform::MessageLoop& loop = loop_;
  const uint32_t id =
      loop_.SetTimer(periodMs, [&loop](uint32_t timerId) { PollTimerProc(loop, timerId); });
  if (id == 0) return false;
  id_ = id;
  // The map is keyed by the low 16 bits in each place: id 0x10005 is stored and found under 5.
  Timers()[static_cast<uint16_t>(id)] = this;
  return true;
}

void CPollTimer::Stop() {
  if (id_ == 0) return;
  KillTimerById(loop_, id_);
  id_ = 0;
}

void CPollTimer::PollTimerProc(platform::MessageLoop& loop, uint32_t timerId) {
  auto& timers = Timers();
  const auto found = timers.find(static_cast<uint16_t>(timerId));
  if (found == timers.end()) {
    loop.KillTimer(timerId);
    return;
  }
  if (found->second == nullptr) {
    KillTimerById(loop, timerId);
    return;
  }
  // found is not used after OnTimer, which may erase the entry by calling Stop.
  found->second->OnTimer(loop.clock().NowMs());
}

void KillTimerById(platform::MessageLoop& loop, uint32_t timerId) {
  loop.KillTimer(timerId);
  Timers().erase(static_cast<uint16_t>(timerId));
}

}  // namespace app
