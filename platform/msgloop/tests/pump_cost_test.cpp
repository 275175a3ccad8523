// What a pump with nothing waiting costs: no poll(), and one reading of the
// loop's clock at most; and what it still notices.
#include <poll.h>

#include <atomic>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/msgloop/loop_poll.h"
#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"

namespace {

using namespace platform;
using msgloop_test::RecordingWindow;
using msgloop_test::TestPipe;

// A clock moved by hand that counts its readings.
class CountingClock : public Clock {
 public:
  uint64_t NowMs() override {
    ++reads;
    return now;
  }

  uint64_t now = 1000;
  int reads = 0;
};

std::atomic<int> gPolls{0};

int CountingPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  ++gPolls;
  return poll(fds, count, timeoutMs);
}

class PumpCostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousPoll = detail::SetLoopPollForTest(&CountingPoll);
    ASSERT_NE(window.Create("Costed", ""), 0u);
  }
  void TearDown() override { detail::SetLoopPollForTest(previousPoll); }

  void ResetCounts() {
    gPolls = 0;
    clock.reads = 0;
  }

  detail::PollFunction previousPoll = nullptr;
  CountingClock clock;
  MessageLoop loop{&clock};
  RecordingWindow window;
  TestPipe pipe;
};

TEST_F(PumpCostTest, EmptyPumpMakesNoSystemCall) {
  // Each case on a loop of its own, with what it registers.
  struct Scene {
    explicit Scene(Clock* clock) : loop(clock) { window.Create("Scene", ""); }
    MessageLoop loop;
    RecordingWindow window;
    TestPipe pipe;
  };
  struct Case {
    const char* name;
    std::function<void(Scene&)> setUp;
    bool readsClock;
  };
  const Case cases[] = {
      {"nothing registered", [](Scene&) {}, false},
      {"a quiet watch",
       [](Scene& s) { s.loop.WatchFd(s.pipe.readEnd(), FD_READ, s.window.hwnd(), WM_USER); }, true},
      {"a timer not due", [](Scene& s) { s.loop.SetTimer(s.window.hwnd(), 1, 60000); }, true},
      {"a window-less timer not due", [](Scene& s) { s.loop.SetTimer(60000, [](uint32_t) {}); },
       true},
      {"a quiet callback watch and a timer",
       [](Scene& s) {
         s.loop.WatchFd(s.pipe.readEnd(), FD_READ, [](int, uint32_t) {});
         s.loop.SetTimer(s.window.hwnd(), 1, 60000);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(&clock);
    c.setUp(scene);
    scene.loop.Pump(101);  // a new watch is looked at once
    ResetCounts();
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(scene.loop.Pump(101), 0);
    EXPECT_EQ(gPolls, 0);
    EXPECT_EQ(clock.reads, c.readsClock ? 1000 : 0);
  }
}

TEST_F(PumpCostTest, QuietWatchesArePolledOncePerInterval) {
  loop.WatchFd(pipe.readEnd(), FD_READ, window.hwnd(), WM_USER);
  loop.Pump(101);
  ResetCounts();
  clock.now += MessageLoop::kFdPollIntervalMs - 1;
  for (int i = 0; i < 10; ++i) loop.Pump(101);
  EXPECT_EQ(gPolls, 0);
  clock.now += 1;
  for (int i = 0; i < 10; ++i) loop.Pump(101);
  EXPECT_EQ(gPolls, 1);
  clock.now -= 500;  // a clock set back does not stop the polls
  loop.Pump(101);
  EXPECT_EQ(gPolls, 2);
}

TEST_F(PumpCostTest, ReadinessIsSeenByTheNextPumpThatLooks) {
  loop.WatchFd(pipe.readEnd(), FD_READ, window.hwnd(), WM_USER);
  loop.Pump(101);
  ASSERT_TRUE(pipe.Write());
  EXPECT_EQ(loop.Pump(101), 0);
  clock.now += MessageLoop::kFdPollIntervalMs;
  EXPECT_EQ(loop.Pump(1), 1);

  // Its handler left it ready: the re-armed watch is looked at by the next
  // pump, not an interval later.
  ResetCounts();
  EXPECT_EQ(loop.Pump(1), 1);
  EXPECT_EQ(gPolls, 1);
  EXPECT_EQ(window.seen.size(), 2u);

  // A new watch is looked at by the next pump.
  int calls = 0;
  TestPipe other;
  ASSERT_TRUE(other.Write());
  loop.WatchFd(other.readEnd(), FD_READ, [&](int, uint32_t) {
    ++calls;
    other.Read();
  });
  loop.UnwatchFdsOf(pipe.readEnd());
  EXPECT_EQ(loop.Pump(101), 1);
  EXPECT_EQ(calls, 1);
}

// Waits and the step a driving loop makes always look, whatever the interval.
TEST_F(PumpCostTest, WaitsLookAtTheWatchesAtOnce) {
  loop.WatchFd(pipe.readEnd(), FD_READ, [&](int, uint32_t) { pipe.Read(); });
  loop.Pump(101);
  struct Case {
    const char* name;
    std::function<void()> look;
  };
  const Case cases[] = {
      {"RunOnce(0)", [&] { loop.RunOnce(0); }},
      {"WaitFd on another descriptor",
       [&] {
         TestPipe quiet;
         loop.WaitFd(quiet.readEnd(), FD_READ, 0);
         loop.Pump(101);
       }},
      {"DispatchReady",
       [&] {
         MessageLoop::WaitSet set;
         loop.PrepareWait(set);
         ASSERT_EQ(poll(set.fds.data(), set.fds.size(), 0), 1);
         loop.DispatchReady(set.fds.data(), set.fds.size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loop.Pump(101);  // re-armed after the last case: looked at once more
    ASSERT_TRUE(pipe.Write());
    EXPECT_EQ(loop.Pump(101), 0);
    c.look();
    EXPECT_EQ(loop.QueuedCount(), 0u);
    EXPECT_FALSE(pipe.Read()) << "the callback did not run";
  }
}

}  // namespace
