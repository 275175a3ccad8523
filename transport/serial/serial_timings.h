// Every time constant of the serial and modem link in one place, so that tests
// can run the protocol on a compressed clock. The defaults are the real values.
#pragma once

#include <cstdint>

namespace serial {

struct SerialTimings {
  uint32_t scanLimitMs = 2000;          // ReadFrame's signature scan
  uint32_t resendIntervalMs = 5000;     // a fragment without acknowledgement
  uint32_t receiveWaitMs = 90000;       // base receive wait of a fragment
  uint32_t receiveKeepAliveMs = 10000;  // keep-alives sent while a receive waits
  uint32_t keepAlivePeriodMs = 7000;    // the idle link's timer tick
  uint32_t secondMs = 1000;             // one second of SerialSync.txt and SetRecvTOutOverride
  uint32_t speedSettleMs = 100;         // after a speed change, before a disconnection
  uint32_t escapeGuardMs = 1600;        // silence around the modem's "+++"
  uint32_t modemSettleMs = 310;
  uint32_t modemResetSettleMs = 3100;
  uint32_t modemReinitMs = 1800000;   // a listening modem is set up again
  uint32_t modemRetryMs = 60000;      // after a failed modem set-up
  uint32_t renegotiationPollMs = 25;  // between polls for the new wakeup
  // Port time-outs: between two bytes, and per byte plus a constant for a read or write.
  uint32_t readIntervalMs = 2000;
  uint32_t perByteUs = 15000;
  uint32_t readWriteConstantMs = 500;

  // Every value divided by divisor (at least 1 ms, 1 us per byte).
  static SerialTimings Scaled(uint32_t divisor);
};

// The clock the link reads and waits on; tests put in a simulated one.
class SerialClock {
 public:
  virtual ~SerialClock();
  virtual uint64_t NowMs();
  virtual void SleepMs(uint32_t ms);
  static SerialClock& Real();
};

}  // namespace serial
