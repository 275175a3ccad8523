// One pass of the message pump, as every wait of a transport makes it: with
// nothing registered, and with what the manager has while idle (a watched
// socket that stays quiet and a timer that is not due); and, for scale, a pump
// that dispatches one posted message.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/msgloop/message_loop.h"

namespace {

class QuietWindow : public platform::Window {
 public:
  ~QuietWindow() override { Destroy(); }
};

// A pipe whose read end never becomes readable.
class QuietPipe {
 public:
  QuietPipe() {
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
  }
  ~QuietPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int readEnd() const { return fds_[0]; }

 private:
  int fds_[2];
};

void BM_EmptyPumpNothingRegistered(benchmark::State& state) {
  platform::MessageLoop loop;
  for (auto _ : state) benchmark::DoNotOptimize(loop.Pump(101));
}

void BM_EmptyPumpIdleWatchAndTimer(benchmark::State& state) {
  platform::MessageLoop loop;
  QuietWindow window;
  if (window.Create("Bench", "") == 0) std::abort();
  QuietPipe pipe;
  loop.WatchFd(pipe.readEnd(), platform::FD_READ, window.hwnd(), platform::WM_USER);
  loop.SetTimer(window.hwnd(), 1, 60000);
  for (auto _ : state) benchmark::DoNotOptimize(loop.Pump(101));
}

void BM_PumpOnePostedMessage(benchmark::State& state) {
  platform::MessageLoop loop;
  QuietWindow window;
  if (window.Create("Bench", "") == 0) std::abort();
  for (auto _ : state) {
    loop.Post(window.hwnd(), platform::WM_USER);
    benchmark::DoNotOptimize(loop.Pump(101));
  }
}

BENCHMARK(BM_EmptyPumpNothingRegistered);
BENCHMARK(BM_EmptyPumpIdleWatchAndTimer);
BENCHMARK(BM_PumpOnePostedMessage);

}  // namespace

BENCHMARK_MAIN();
