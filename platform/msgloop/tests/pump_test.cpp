/*
 * Drives a MessageLoop through Pump, RunOnce, Run, Peek and Dispatch and checks what each takes
 * from the queue, how a pending quit ends them and when they block. The fixture joins one loop on
 * a manual clock to one recording window, whose seen list shows what was dispatched. Tests about
 * blocking measure real time instead, because the manual clock stands still unless a test moves
 * it.
 */
#include <time.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"

namespace {

using namespace platform;
using msgloop_test::ManualClock;
using msgloop_test::RecordingWindow;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(window.Create("Pumped", ""), 0u); }

  // The order matters: loop keeps the address of clock, and members are destroyed last to first,
  // so the window goes while its loop still exists.
  ManualClock clock;
  MessageLoop loop{&clock};
  RecordingWindow window;
};

// CPU time of the calling thread alone. A thread asleep in the kernel adds next to nothing to it,
// which tells blocking from spinning.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST_F(PumpTest, PumpDispatchesAtMostItsLimit) {
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(loop.Post(window.hwnd(), WM_USER, i));
  // The posts carry wParam 0 to 199. This pump takes 0 to 100, so the last one seen is 100 and 99
  // stay queued.
  EXPECT_EQ(loop.Pump(101), 101);
  EXPECT_EQ(window.seen.size(), 101u);
  EXPECT_EQ(window.seen.back().wParam, 100u);
  EXPECT_EQ(loop.QueuedCount(), 99u);
  EXPECT_EQ(loop.Pump(101), 99);
  EXPECT_EQ(loop.Pump(101), 0);
}

TEST_F(PumpTest, QuitStopsThePumpAndStaysForTheOuterLoop) {
  loop.Post(window.hwnd(), WM_USER, 1);
  loop.Quit(3);
  loop.Post(window.hwnd(), WM_USER, 2);
  EXPECT_TRUE(loop.QuitPending());
  // The quit keeps its place between the two posts: the pump dispatches message 1 and stops there.
  // The two still counted below are the quit and message 2.
  EXPECT_EQ(loop.Pump(10), 1);
  EXPECT_TRUE(loop.QuitPending());
  EXPECT_EQ(loop.Pump(10), 0);
  EXPECT_EQ(loop.QueuedCount(), 2u);
  EXPECT_FALSE(loop.RunOnce(0));
  const auto start = steady_clock::now();
  EXPECT_FALSE(loop.RunOnce(60000));  // does not block while a quit waits
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(loop.Run(), 3);  // takes the quit
  EXPECT_FALSE(loop.QuitPending());
  EXPECT_EQ(loop.Pump(10), 1);
  EXPECT_EQ(window.seen.size(), 2u);
}

TEST_F(PumpTest, NestedLoopEndsOnQuitAndLeavesItToTheOuterOne) {
  bool innerEnded = false;
  window.onMessage = [&](uint32_t m, WParam, LParam) -> LResult {
    if (m == WM_USER) {  // a modal loop, as a dialog runs one
      loop.Post(window.hwnd(), WM_USER + 1);
      // RunOnce returns false on a pending quit without taking it, so this loop ends and the outer
      // Run still finds the -7.
      while (loop.RunOnce(60000)) {
      }
      innerEnded = true;
    }
    if (m == WM_USER + 1) loop.Quit(-7);
    return 0;
  };
  loop.Post(window.hwnd(), WM_USER);
  EXPECT_EQ(loop.Run(), -7);
  EXPECT_TRUE(innerEnded);
}

TEST_F(PumpTest, RunOnceDispatchesWhatWaitsNotWhatItsHandlersPost) {
  window.onMessage = [&](uint32_t, WParam w, LParam) -> LResult {
    loop.Post(window.hwnd(), WM_USER, w + 1);  // a message that keeps posting itself
    return 0;
  };
  loop.Post(window.hwnd(), WM_USER, 0);
  loop.Post(window.hwnd(), WM_USER, 100);
  // Dispatches 0 and 100, whose handlers queue 1 and 101 for a later call. Handling those here as
  // well would never end.
  EXPECT_TRUE(loop.RunOnce(0));
  EXPECT_EQ(window.seen.size(), 2u);
  EXPECT_EQ(loop.QueuedCount(), 2u);
}

TEST_F(PumpTest, ThreadMessagesReachTheCallerAndDispatchIgnoresThem) {
  EXPECT_TRUE(loop.Post(0, WM_USER + 5, 9));
  Message msg;
  ASSERT_TRUE(loop.Peek(msg));
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_EQ(loop.Dispatch(msg), 0);
  EXPECT_FALSE(loop.Peek(msg));
}

TEST_F(PumpTest, PostFromAnotherThreadWakesABlockedRunOnce) {
  std::thread poster([&] {
    // The delay gives the main thread time to block first. Should the post win the race, the test
    // still passes.
    std::this_thread::sleep_for(milliseconds(100));
    PostMessage(window.hwnd(), WM_USER, 1);
  });
  const auto start = steady_clock::now();
  EXPECT_TRUE(loop.RunOnce(60000));
  // Half the time-out: only a wake-up by the post gets here this early, and a slow machine still
  // has ample room.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(30));
  poster.join();
  ASSERT_EQ(window.seen.size(), 1u);

  std::thread quitter([&] {
    std::this_thread::sleep_for(milliseconds(100));
    loop.Quit(4);
  });
  const auto quitStart = steady_clock::now();
  EXPECT_FALSE(loop.RunOnce(60000));
  EXPECT_LT(steady_clock::now() - quitStart, std::chrono::seconds(30));
  quitter.join();
  EXPECT_EQ(loop.Run(), 4);
}

// A RunOnce with nothing to do sleeps in poll() for its whole time-out, also
// when a timer of a test clock that never moves is pending.
TEST_F(PumpTest, IdleRunOnceBlocksWithoutSpinning) {
  struct Case {
    const char* name;
    bool frozenTimer;
  };
  for (const Case& c : {Case{"nothing", false}, Case{"frozen-clock timer", true}}) {
    SCOPED_TRACE(c.name);
    if (c.frozenTimer) loop.SetTimer(window.hwnd(), 1, 20);
    const double cpuStart = ThreadCpuMs();
    const auto start = steady_clock::now();
    EXPECT_TRUE(loop.RunOnce(300));
    const auto wall = steady_clock::now() - start;
    const double cpu = ThreadCpuMs() - cpuStart;
    EXPECT_GE(wall, milliseconds(299));
    EXPECT_LT(wall, std::chrono::seconds(30));
    // A loop that polled without sleeping could burn close to the full 300 ms of CPU.
    EXPECT_LT(cpu, 100.0) << "RunOnce spun";
    EXPECT_TRUE(window.seen.empty());
  }
}

}  // namespace
