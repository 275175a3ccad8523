// The network code's time constants. The defaults are the protocol's; tests
// shrink the length of a "second" so that no deadline waits for real minutes.
#pragma once

#include <cstdint>

namespace linkserv::net {

struct NetTimings {
  uint32_t msPerSecond = 1000;  // scales every deadline given in seconds
  uint32_t sliceMs = 100;       // longest single wait in poll() between message pumps
};

const NetTimings& Timings();
// Process-wide; null restores the defaults. Returns the timings in force before.
const NetTimings* SetTimingsForTest(const NetTimings* timings);

// Seconds of the protocol in milliseconds of this process.
inline uint64_t SecondsMs(uint32_t seconds) {
  return uint64_t{seconds} * Timings().msPerSecond;
}

inline constexpr uint32_t kStepSeconds = 60;         // a read or write without progress
inline constexpr uint32_t kReceiveCapSeconds = 300;  // longest RecvDataBlock wait
inline constexpr uint32_t kKeepAliveSeconds = 10;
inline constexpr uint32_t kVnrpAnswerSeconds = 2;
inline constexpr uint32_t kVnrpRetryMs = 1000;  // scaled like a second

}  // namespace linkserv::net
