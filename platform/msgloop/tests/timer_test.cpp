/*
 * Checks when timers tick, how ticks wait in the queue and what removes them. Most tests step a
 * manual clock to one millisecond before a deadline, expect nothing, then step onto it and expect
 * one tick. Window timers are seen through the recording window and window-less ones through their
 * callback. The last test runs on real time, to show that a blocked loop wakes for a deadline.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"

namespace {

using namespace platform;
using msgloop_test::ManualClock;
using msgloop_test::RecordingWindow;
using msgloop_test::Seen;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(window.Create("Timed", ""), 0u); }

  // Ticks dispatched to the window by one pump.
  size_t PumpTicks() {
    // Cleared first, so the count covers this pump alone and the caller can still inspect the
    // ticks afterwards.
    window.seen.clear();
    loop.Pump(100);
    return window.seen.size();
  }

  ManualClock clock;
  MessageLoop loop{&clock};
  RecordingWindow window;
};

TEST_F(TimerTest, TicksEveryPeriodByTheLoopsClock) {
  ASSERT_EQ(loop.SetTimer(window.hwnd(), 7, 100), 7u);
  // A timer is due when the clock reaches start plus period: not at 99, but at 100.
  clock.now += 99;
  EXPECT_EQ(PumpTicks(), 0u);
  clock.now += 1;
  EXPECT_EQ(PumpTicks(), 1u);
  EXPECT_EQ(window.seen[0], (Seen{WM_TIMER, 7, 0}));
  clock.now += 99;
  EXPECT_EQ(PumpTicks(), 0u);
  clock.now += 1;
  EXPECT_EQ(PumpTicks(), 1u);
}

TEST_F(TimerTest, AStalledConsumerGetsOneTickAndTheNextCountsFromItsDispatch) {
  loop.SetTimer(window.hwnd(), 1, 100);
  clock.now += 1000;  // ten periods without looking at the queue
  Message msg;
  // Peek with false leaves the message queued. The first call queues the tick and marks the timer
  // waiting, so the other two add none.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_EQ(loop.QueuedCount(), 1u);
  EXPECT_EQ(PumpTicks(), 1u);
  // With the timer set at 0, the tick went out at 1000 and the next is due at 1100, so 1099 is
  // still too early.
  clock.now += 99;
  EXPECT_EQ(PumpTicks(), 0u);
  clock.now += 1;
  EXPECT_EQ(PumpTicks(), 1u);

  // A tick taken now and dispatched later counts from its dispatch.
  clock.now += 100;
  // The tick is taken at 1200 and dispatched at 1260, which puts the next deadline at 1360 rather
  // than 1300.
  ASSERT_TRUE(loop.Peek(msg));
  clock.now += 60;
  loop.Dispatch(msg);
  clock.now += 99;
  EXPECT_EQ(PumpTicks(), 0u);
  clock.now += 1;
  EXPECT_EQ(PumpTicks(), 1u);
}

TEST_F(TimerTest, KillRemovesTheWaitingTick) {
  loop.SetTimer(window.hwnd(), 1, 100);
  loop.SetTimer(window.hwnd(), 2, 100);
  clock.now += 100;
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_EQ(loop.QueuedCount(), 2u);
  EXPECT_TRUE(loop.KillTimer(window.hwnd(), 1));
  EXPECT_EQ(loop.QueuedCount(), 1u);
  EXPECT_FALSE(loop.KillTimer(window.hwnd(), 1));
  clock.now += 1000;
  // Timer 2 still has its first tick waiting, so another 1000 ms add no second one.
  EXPECT_EQ(PumpTicks(), 1u);
  EXPECT_EQ(window.seen[0].wParam, 2u);
}

TEST_F(TimerTest, SettingAnExistingIdRestartsIt) {
  loop.SetTimer(window.hwnd(), 1, 100);
  clock.now += 100;
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  // Restarted at 100 with a period of 200, the timer is next due at 300.
  EXPECT_EQ(loop.SetTimer(window.hwnd(), 1, 200), 1u);
  EXPECT_EQ(loop.QueuedCount(), 0u);  // the waiting tick went with the old period
  clock.now += 199;
  EXPECT_EQ(PumpTicks(), 0u);
  clock.now += 1;
  EXPECT_EQ(PumpTicks(), 1u);
}

TEST_F(TimerTest, RefusedTimersAndShortPeriods) {
  // A window timer needs a live window and an id other than 0; each refusal returns 0. The handle
  // 1000 higher has not been given out.
  EXPECT_EQ(loop.SetTimer(0, 1, 100), 0u);
  EXPECT_EQ(loop.SetTimer(window.hwnd(), 0, 100), 0u);
  EXPECT_EQ(loop.SetTimer(window.hwnd() + 1000, 1, 100), 0u);
  // A zero period would keep the loop from ever blocking.
  loop.SetTimer(window.hwnd(), 3, 0);
  // The period of 0 was raised to the minimum, so the first tick comes exactly that much later.
  clock.now += MessageLoop::kMinTimerPeriodMs - 1;
  EXPECT_EQ(PumpTicks(), 0u);
  clock.now += 1;
  EXPECT_EQ(PumpTicks(), 1u);
}

TEST_F(TimerTest, DestroyingTheWindowKillsItsTimers) {
  // Copied because the window's own handle reads 0 once it is destroyed.
  const Hwnd hwnd = window.hwnd();
  loop.SetTimer(hwnd, 1, 100);
  clock.now += 100;
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  window.Destroy();
  EXPECT_EQ(loop.QueuedCount(), 0u);
  EXPECT_FALSE(loop.KillTimer(hwnd, 1));
}

TEST_F(TimerTest, WindowlessTimersRunTheirCallback) {
  std::vector<uint32_t> calls;
  uint32_t self = 0;
  const uint32_t keep = loop.SetTimer(100, [&](uint32_t id) { calls.push_back(id); });
  self = loop.SetTimer(150, [&](uint32_t id) {
    calls.push_back(id);
    loop.KillTimer(id);  // stopping itself from inside its callback
  });
  ASSERT_NE(keep, 0u);
  ASSERT_NE(self, 0u);
  EXPECT_NE(keep, self);

  clock.now += 100;
  Message msg;
  // The callback's tick travels as an ordinary WM_TIMER with window 0 and the timer id in wParam;
  // the callback runs only at dispatch.
  ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, keep);
  loop.Pump(10);
  EXPECT_EQ(calls, (std::vector<uint32_t>{keep}));
  clock.now += 100;  // both due: the earlier first
  // The clock is at 200. self has been due since 150, while keep, dispatched at 100, became due
  // only now.
  loop.Pump(10);
  EXPECT_EQ(calls, (std::vector<uint32_t>{keep, self, keep}));
  clock.now += 1000;
  loop.Pump(10);
  EXPECT_EQ(calls, (std::vector<uint32_t>{keep, self, keep, keep}));
  EXPECT_FALSE(loop.KillTimer(self));
  EXPECT_TRUE(loop.KillTimer(keep));
  clock.now += 1000;
  EXPECT_EQ(loop.Pump(10), 0);
}

TEST_F(TimerTest, ChangingTheClockKeepsTheTimeLeft) {
  MessageLoop steady;  // the steady clock
  RecordingWindow there;
  ASSERT_NE(there.Create("Timed", ""), 0u);
  steady.SetTimer(there.hwnd(), 1, 60000);
  // The time left moves over to the manual clock: 60000 less the few real milliseconds since
  // SetTimer. So 59000 is too early, and 60000 is enough however long the switch took.
  steady.SetClock(&clock);
  clock.now += 59000;
  steady.Pump(10);
  EXPECT_TRUE(there.seen.empty());
  clock.now += 1000;
  steady.Pump(10);
  EXPECT_EQ(there.seen.size(), 1u);
}

TEST_F(TimerTest, RunOnceWakesForTheNextDeadline) {
  // A null clock puts the loop back on the steady clock. On the manual one the deadline would
  // never come while RunOnce blocks.
  loop.SetClock(nullptr);
  loop.SetTimer(window.hwnd(), 1, 20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop.RunOnce(60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(window.seen, (std::vector<Seen>{{WM_TIMER, 1, 0}}));
}

}  // namespace
