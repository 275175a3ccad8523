// SIGINT and SIGTERM end the message loop, so that the program shuts down in
// its usual order. The signals are blocked and read from a signalfd watched
// by the loop: nothing runs in a signal handler.
#pragma once

#include "platform/msgloop/message_loop.h"

namespace app {

// Blocks both signals in the calling thread; threads made later inherit the
// mask. Call first in main, before any thread starts.
bool BlockStopSignals();

class StopSignals {
 public:
  // Quits loop with exit code 0 when either signal arrives.
  explicit StopSignals(platform::MessageLoop& loop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool watching() const { return fd_ >= 0; }

 private:
  platform::MessageLoop& loop_;
  int fd_ = -1;
  uint32_t watch_ = 0;
};

}  // namespace app
