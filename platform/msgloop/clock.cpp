#include <chrono>

#include "platform/msgloop/message_loop.h"

namespace platform {

namespace {

class MonotonicClock : public Clock {
 public:
  uint64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

Clock& SteadyClock() {
  // Never destroyed: thread loops may read it after static destructors ran.
  static auto* clock = new MonotonicClock;
  return *clock;
}

}  // namespace platform
