// The keep-alive timer service: one worker thread that sleeps until the
// earliest of four slots is due and calls its callback, with the service lock
// held. Kind 2 is this service; every other kind fails.
#pragma once

#include <cstdint>

namespace timersvc {

inline constexpr int kTimerKindThread = 2;
inline constexpr int kTimerSlots = 4;

typedef void (*TimerCallback)(int kind, int slotId, void* userData, int reason);

int StartTimerService();         // 2 started; 0 already started or failed
int StopTimerService(int kind);  // 0; -1 not started
int AddTimer(int kind, TimerCallback callback, uint32_t periodMs, void* userData);  // 1..4, 0
int RemoveTimer(int kind, int id);                                                  // 0; -1
int SuspendTimer(int kind, int id);                                                 // 0; -1
int ResumeTimer(int kind, int id);                                                  // 0; -1

// Tests: the clock the service reads (milliseconds since the process began,
// 64-bit so nothing wraps). Null restores the steady clock.
typedef uint64_t (*ClockFn)();
void SetClockForTest(ClockFn clock);
// Tests: wakes the worker and waits (up to 10 s) until it has run one whole
// pass that began after the call; false when it did not.
bool RunWorkerPassForTest();
// Tests: the number of passes the worker has run since the service started.
uint64_t WorkerPassesForTest();

}  // namespace timersvc
