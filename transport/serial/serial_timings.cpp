/*
 * Supplies shortened timings for a compressed clock, and the real clock whose reading and sleeping
 * a derived class can replace.
 */
#include "transport/serial/serial_timings.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/msgloop/message_loop.h"

namespace serial {

SerialTimings SerialTimings::Scaled(uint32_t divisor) {
  SerialTimings t;
  if (divisor <= 1) return t;
  // A new timing must be added to this list or it keeps its full length. The floor of 1 matters
  // for small values: 25 / 50 would be 0.
  for (uint32_t* v :
       {&t.scanLimitMs, &t.resendIntervalMs, &t.receiveWaitMs, &t.receiveKeepAliveMs,
        &t.keepAlivePeriodMs, &t.secondMs, &t.speedSettleMs, &t.escapeGuardMs, &t.modemSettleMs,
        &t.modemResetSettleMs, &t.modemReinitMs, &t.modemRetryMs, &t.renegotiationPollMs,
        &t.readIntervalMs, &t.perByteUs, &t.readWriteConstantMs}) {
    *v = std::max<uint32_t>(1, *v / divisor);
  }
  return t;
}

SerialClock::~SerialClock() = default;

uint64_t SerialClock::NowMs() {
  return platform::SteadyClock().NowMs();
}

void SerialClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SerialClock& SerialClock::Real() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static SerialClock* clock = new SerialClock;
  return *clock;
}

}  // namespace serial
