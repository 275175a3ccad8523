/*
 * Follows windows from Create to Destroy and checks where posted and sent messages go at each
 * stage. Handles are the thread through it: a message, timer or watch refers to its window by
 * handle, so each test destroys a window in some awkward way and then uses the stale handle.
 * Further tests cover nested sends, lookup by name, and windows created, posted to or destroyed on
 * different threads.
 */
#include <unistd.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"

namespace {

using namespace platform;
using msgloop_test::ManualClock;
using msgloop_test::RecordingWindow;
using msgloop_test::Seen;

class WindowTest : public ::testing::Test {
 protected:
  ManualClock clock;
  MessageLoop loop{&clock};
  // Declared after loop and so destroyed before it, while there is still a loop to run their
  // WM_DESTROY.
  RecordingWindow a, b;
};

TEST_F(WindowTest, PostsArriveInOrderAndSendsRunAtOnceReentrantly) {
  ASSERT_NE(a.Create("A", "a"), 0u);
  ASSERT_NE(b.Create("B", "b"), 0u);
  EXPECT_EQ(a.creates, 1);
  std::vector<std::string> log;
  a.onMessage = [&](uint32_t m, WParam w, LParam) -> LResult {
    log.push_back("a" + std::to_string(m - WM_USER) + ":" + std::to_string(w));
    // A send inside a dispatch runs before the next posted message, and the
    // window sent to may send back.
    if (m == WM_USER + 2) return loop.Send(b.hwnd(), WM_USER + 9, 1) + 1;
    if (m == WM_USER + 8) return 40;
    return 0;
  };
  b.onMessage = [&](uint32_t m, WParam w, LParam) -> LResult {
    log.push_back("b" + std::to_string(m - WM_USER) + ":" + std::to_string(w));
    if (m == WM_USER + 9) return loop.Send(a.hwnd(), WM_USER + 8, 2) + 1;
    return 0;
  };
  EXPECT_TRUE(loop.Post(a.hwnd(), WM_USER + 1, 1));
  EXPECT_TRUE(loop.Post(b.hwnd(), WM_USER + 1, 2));
  EXPECT_TRUE(PostMessage(a.hwnd(), WM_USER + 2, 3));
  EXPECT_TRUE(loop.Post(b.hwnd(), WM_USER + 3, 4));
  EXPECT_EQ(log.size(), 0u);  // posting does not dispatch
  // The send runs at once, ahead of the four messages already queued, which is why a8:5 opens the
  // log.
  EXPECT_EQ(SendMessage(a.hwnd(), WM_USER + 8, 5), 40);

  // Counts the posted messages only; the sends nested inside their handlers are not included.
  EXPECT_EQ(loop.Pump(10), 4);
  // While a handles a2:3 it sends to b (b9:1), which sends back to a (a8:2). The answers grow on
  // the way out, 40, 41, 42, and only then does b3:4 run.
  EXPECT_EQ(log,
            (std::vector<std::string>{"a8:5", "a1:1", "b1:2", "a2:3", "b9:1", "a8:2", "b3:4"}));
}

TEST_F(WindowTest, MessagesForADestroyedWindowAreDroppedAndItsHandleNeverReturns) {
  const Hwnd first = a.Create("A", "");
  ASSERT_NE(first, 0u);
  loop.Post(first, WM_USER, 1);
  loop.Post(first, WM_USER, 2);
  a.Destroy();
  EXPECT_EQ(a.destroys, 1);
  EXPECT_EQ(a.hwnd(), 0u);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(loop.QueuedCount(), 0u);
  EXPECT_EQ(loop.Pump(10), 0);
  EXPECT_FALSE(loop.Post(first, WM_USER, 3));
  EXPECT_FALSE(PostMessage(first, WM_USER, 4));
  EXPECT_EQ(loop.Send(first, WM_USER, 5), 0);

  // A message already taken when the window went is dropped at dispatch.
  const Hwnd second = a.Create("A", "");
  // The same object gets a new, higher handle, so whatever still names the first one cannot reach
  // the new window.
  EXPECT_GT(second, first);
  loop.Post(second, WM_USER, 6);
  Message taken;
  ASSERT_TRUE(loop.Peek(taken));
  a.Destroy();
  // The message holds only the handle, which no longer finds a window, so nothing runs and the
  // result is 0.
  EXPECT_EQ(loop.Dispatch(taken), 0);
  EXPECT_TRUE(a.seen.empty());

  EXPECT_GT(b.Create("B", ""), second);
  EXPECT_FALSE(loop.Post(0xFFFFFFF0u, WM_USER));
}

TEST_F(WindowTest, DestroyInsideItsOwnProcedureIsSafe) {
  ASSERT_NE(a.Create("A", ""), 0u);
  const Hwnd hwnd = a.hwnd();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const uint32_t watch = loop.WatchFd(pipeFds[0], FD_READ, hwnd, WM_USER + 1);
  ASSERT_NE(loop.SetTimer(hwnd, 1, 100), 0u);
  a.onMessage = [&](uint32_t m, WParam, LParam) -> LResult {
    // The handle is already marked as being destroyed, so this inner call returns at once and the
    // outer one finishes. Without the mark the two would recurse.
    if (m == WM_DESTROY) a.Destroy();  // a second Destroy from inside WM_DESTROY
    if (m == WM_USER + 2) a.Destroy();
    return 0;
  };
  loop.Post(hwnd, WM_USER + 2);
  loop.Post(hwnd, WM_USER + 3);  // after the destroying one: dropped
  // The byte makes the pipe readable and the clock step below makes the timer due, so both would
  // fire if the destroy left them registered.
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  clock.now += 100;

  loop.Pump(10);
  EXPECT_EQ(a.destroys, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  // WM_CREATE and WM_DESTROY do not appear in seen; creates and destroys count them.
  EXPECT_EQ(a.seen.size(), 1u);  // only WM_USER + 2: neither the timer nor the watch fired
  EXPECT_FALSE(loop.KillTimer(hwnd, 1));
  EXPECT_FALSE(loop.UnwatchFd(watch));
  EXPECT_EQ(loop.Pump(10), 0);

  // The default procedure destroys on WM_CLOSE.
  ASSERT_NE(b.Create("B", ""), 0u);
  loop.Post(b.hwnd(), WM_CLOSE);
  loop.Pump(10);
  EXPECT_EQ(b.destroys, 1);
  EXPECT_EQ(b.hwnd(), 0u);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(WindowTest, CreateFailsWhenAliveOrRefusedByItsProcedure) {
  ASSERT_NE(a.Create("A", ""), 0u);
  EXPECT_EQ(a.Create("A", ""), 0u);
  EXPECT_EQ(a.creates, 1);

  // Answering WM_CREATE with -1 makes Create destroy the window again. It was already registered,
  // so it still gets its WM_DESTROY.
  b.onMessage = [](uint32_t m, WParam, LParam) -> LResult { return m == WM_CREATE ? -1 : 0; };
  EXPECT_EQ(b.Create("B", ""), 0u);
  EXPECT_EQ(b.hwnd(), 0u);
  EXPECT_EQ(b.destroys, 1);
}

TEST_F(WindowTest, FindWindowLooksAtThisThreadsLiveWindowsByClassAndTitle) {
  const Hwnd vnrp = a.Create("Vnrp", "VNRP Window");
  const Hwnd main = b.Create("Skerrow", "Tandry Manager");
  // Without a title the class alone decides.
  EXPECT_EQ(FindWindow("Vnrp"), vnrp);
  EXPECT_EQ(FindWindow("SKERROW"), main);  // class names and titles ignore case
  EXPECT_EQ(FindWindow("Skerrow", "tandry manager"), main);
  EXPECT_EQ(FindWindow("Skerrow", "Other"), 0u);
  EXPECT_EQ(FindWindow("Nothing"), 0u);

  // made hands the handle out of the thread, and checked keeps the window there alive until the
  // lookups below are done.
  std::promise<Hwnd> made;
  std::promise<void> checked;
  std::thread other([&] {
    RecordingWindow there;
    made.set_value(there.Create("Elsewhere", ""));
    checked.get_future().wait();
  });
  const Hwnd elsewhere = made.get_future().get();
  EXPECT_TRUE(IsWindow(elsewhere));
  // IsWindow covers the whole process, but FindWindow only the loop of the calling thread.
  EXPECT_EQ(FindWindow("Elsewhere"), 0u);
  checked.set_value();
  other.join();
  EXPECT_FALSE(IsWindow(elsewhere));

  b.Destroy();
  EXPECT_EQ(FindWindow("Skerrow"), 0u);
}

TEST_F(WindowTest, WindowOutlivingItsLoopsThreadCanStillBeDestroyed) {
  Hwnd hwnd = 0;
  std::thread worker([&] {
    // A window belongs to the loop of the thread that calls Create, here the worker's, although
    // the object lives in the fixture.
    hwnd = a.Create("Worker", "");
    MessageLoop::Current().SetTimer(hwnd, 1, 100);
    MessageLoop::Current().Post(hwnd, WM_USER);
  });
  worker.join();  // its loop went with it
  ASSERT_NE(hwnd, 0u);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_USER));
  // The registry entry went with the loop, so Destroy has nothing to run and only clears the
  // stored handle.
  a.Destroy();
  EXPECT_EQ(a.hwnd(), 0u);
  EXPECT_EQ(a.destroys, 0);  // there is no loop left to run its procedure
}

TEST_F(WindowTest, WindowDestroyedFromAnotherThreadIsForgottenByItsLoop) {
  ASSERT_NE(a.Create("A", ""), 0u);
  const Hwnd hwnd = a.hwnd();
  loop.SetTimer(hwnd, 1, 100);
  loop.Post(hwnd, WM_USER);
  // Off the loop's thread, Destroy only unregisters the handle: no WM_DESTROY is sent, and the
  // timer and the queued message stay behind in the loop.
  std::thread([&] { a.Destroy(); }).join();
  EXPECT_FALSE(IsWindow(hwnd));
  clock.now += 100;
  // The dropped message counts as pumped. The due timer adds nothing to the count and is gone
  // afterwards.
  EXPECT_EQ(loop.Pump(10), 1);  // the posted message, dropped at dispatch
  EXPECT_TRUE(a.seen.empty());
  EXPECT_FALSE(loop.KillTimer(hwnd, 1));
}

TEST_F(WindowTest, PostFromAnotherThreadReachesTheWindowsLoop) {
  ASSERT_NE(a.Create("A", ""), 0u);
  const Hwnd hwnd = a.hwnd();
  // Joined at once, so both posts are queued in order before the pump runs.
  std::thread([&] {
    EXPECT_TRUE(PostMessage(hwnd, WM_USER, 1));
    EXPECT_TRUE(loop.Post(hwnd, WM_USER, 2));
  }).join();
  EXPECT_EQ(loop.Pump(10), 2);
  EXPECT_EQ(a.seen, (std::vector<Seen>{{WM_USER, 1, 0}, {WM_USER, 2, 0}}));
}

}  // namespace
