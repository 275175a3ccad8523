// The loop embedded in another event loop (an outside poll() loop drives it
// through PrepareWait and DispatchReady), and the loop driving another one
// through a callback watch.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"

namespace {

using namespace platform;
using msgloop_test::ManualClock;
using msgloop_test::RecordingWindow;
using msgloop_test::Seen;
using msgloop_test::TestPipe;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr auto kGiveUp = std::chrono::seconds(30);

struct Driven {
  int waits = 0;      // poll() calls the outside loop made
  bool quit = false;  // DispatchReady reported a WM_QUIT
};

// An outside loop of the kind a toolkit runs: poll() on what the message loop
// waits on, then its step, until done() or a WM_QUIT (or kGiveUp passed).
Driven DriveUntil(MessageLoop& loop, const std::function<bool()>& done) {
  const auto giveUp = steady_clock::now() + kGiveUp;
  MessageLoop::WaitSet set;
  Driven driven;
  while (!done() && steady_clock::now() < giveUp) {
    loop.PrepareWait(set);
    const auto left = std::chrono::duration_cast<milliseconds>(giveUp - steady_clock::now());
    const int cap = static_cast<int>(std::max<int64_t>(left.count(), 0));
    const int timeout = set.timeoutMs < 0 ? cap : std::min(set.timeoutMs, cap);
    ++driven.waits;
    if (poll(set.fds.data(), set.fds.size(), timeout) < 0 && errno != EINTR) break;
    if (!loop.DispatchReady(set.fds.data(), set.fds.size())) {
      driven.quit = true;
      break;
    }
  }
  return driven;
}

class EmbeddedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(window.Create("Embedded", ""), 0u); }

  MessageLoop loop;  // the steady clock: the outside loop waits in real time
  RecordingWindow window;
};

TEST_F(EmbeddedTest, OutsideLoopFiresTimersOnTimeWithoutSpinning) {
  const auto start = steady_clock::now();
  std::vector<steady_clock::duration> ticks;
  window.onMessage = [&](uint32_t m, WParam, LParam) -> LResult {
    if (m == WM_TIMER) ticks.push_back(steady_clock::now() - start);
    return 0;
  };
  ASSERT_EQ(loop.SetTimer(window.hwnd(), 1, 30), 1u);
  const Driven driven = DriveUntil(loop, [&] { return ticks.size() >= 3; });
  ASSERT_EQ(ticks.size(), 3u);
  // Each tick is due a period after the one before was dispatched (in whole
  // milliseconds of the clock: up to one early each).
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i], milliseconds(29 * (i + 1)));
  EXPECT_LE(driven.waits, 9) << "the outside loop spun";
}

TEST_F(EmbeddedTest, OutsideLoopRunsDescriptorWatches) {
  TestPipe pipe;
  int calls = 0;
  ASSERT_NE(loop.WatchFd(pipe.readEnd(), FD_READ,
                         [&](int, uint32_t bits) {
                           EXPECT_EQ(bits, FD_READ);
                           ++calls;
                           pipe.Read();
                         }),
            0u);
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    pipe.Write();
  });
  const Driven driven = DriveUntil(loop, [&] { return calls > 0; });
  writer.join();
  EXPECT_EQ(calls, 1);
  EXPECT_LE(driven.waits, 3);
}

TEST_F(EmbeddedTest, PostAndQuitFromAnotherThreadWakeTheOutsidePoll) {
  MessageLoop::WaitSet set;
  loop.PrepareWait(set);
  ASSERT_EQ(set.timeoutMs, -1);  // nothing to wake for but the other thread

  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(50));
    PostMessage(window.hwnd(), WM_USER, 7);
  });
  const auto start = steady_clock::now();
  Driven driven = DriveUntil(loop, [&] { return !window.seen.empty(); });
  poster.join();
  EXPECT_LT(steady_clock::now() - start, kGiveUp);
  EXPECT_EQ(window.seen, (std::vector<Seen>{{WM_USER, 7, 0}}));
  EXPECT_LE(driven.waits, 2);

  std::thread quitter([&] {
    std::this_thread::sleep_for(milliseconds(50));
    loop.Quit(5);
  });
  driven = DriveUntil(loop, [] { return false; });
  quitter.join();
  EXPECT_TRUE(driven.quit);
  EXPECT_EQ(loop.Run(), 5);  // left waiting for whoever ends on it
}

// A dialog opened by a message that the outside loop dispatched runs its own
// loop on the message loop; timers, watches and posts reach it there.
TEST_F(EmbeddedTest, NestedLoopsRunInsideAStep) {
  TestPipe pipe;
  bool timerFired = false, fdFired = false, postSeen = false, modalEnded = false;
  window.onMessage = [&](uint32_t m, WParam, LParam) -> LResult {
    if (m == WM_USER + 1) postSeen = true;
    if (m != WM_USER) return 0;
    loop.Post(window.hwnd(), WM_USER + 1);
    const uint32_t timer = loop.SetTimer(20, [&](uint32_t) { timerFired = true; });
    loop.WatchFd(pipe.readEnd(), FD_READ, [&](int, uint32_t) {
      fdFired = true;
      pipe.Read();
    });
    pipe.Write();
    const auto giveUp = steady_clock::now() + kGiveUp;
    while (!(timerFired && fdFired && postSeen) && steady_clock::now() < giveUp) {
      loop.RunOnce(1000);
    }
    loop.KillTimer(timer);
    loop.UnwatchFdsOf(pipe.readEnd());
    modalEnded = true;
    return 0;
  };
  loop.Post(window.hwnd(), WM_USER);
  DriveUntil(loop, [&] { return modalEnded; });
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(fdFired);
  EXPECT_TRUE(postSeen);

  // The outside loop carries on afterwards.
  window.seen.clear();
  loop.Post(window.hwnd(), WM_USER + 2);
  DriveUntil(loop, [&] { return !window.seen.empty(); });
  EXPECT_EQ(window.seen, (std::vector<Seen>{{WM_USER + 2, 0, 0}}));
}

class WaitSetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(window.Create("Embedded", ""), 0u); }

  ManualClock clock;
  MessageLoop loop{&clock};
  RecordingWindow window;
  TestPipe pipe;
};

TEST_F(WaitSetTest, PrepareWaitTellsWhatTheLoopWaitsOn) {
  MessageLoop::WaitSet set;
  loop.PrepareWait(set);
  ASSERT_EQ(set.fds.size(), 1u);
  const pollfd wake = set.fds[0];
  EXPECT_GE(wake.fd, 0);
  EXPECT_EQ(wake.events, POLLIN);
  EXPECT_EQ(set.timeoutMs, -1);

  loop.WatchFd(pipe.readEnd(), FD_READ, window.hwnd(), WM_USER);
  loop.SetTimer(window.hwnd(), 1, 250);
  loop.PrepareWait(set);
  ASSERT_EQ(set.fds.size(), 2u);
  EXPECT_EQ(set.fds[0].fd, wake.fd);
  EXPECT_EQ(set.fds[1].fd, pipe.readEnd());
  EXPECT_EQ(set.fds[1].events, POLLIN);
  EXPECT_EQ(set.timeoutMs, 250);
  clock.now += 100;
  loop.PrepareWait(set);
  EXPECT_EQ(set.timeoutMs, 150);
  clock.now += 1000;
  loop.PrepareWait(set);
  EXPECT_EQ(set.timeoutMs, 0);  // overdue

  // A watch whose message waits is not waited on; a waiting message means
  // no wait at all.
  clock.now -= 1000;
  pipe.Write();
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  loop.PrepareWait(set);
  EXPECT_EQ(set.fds.size(), 1u);
  EXPECT_EQ(set.timeoutMs, 0);
}

// Results come from a poll made before the loop's last dispatch, perhaps of
// a set the loop no longer waits on: only what is still watched counts.
TEST_F(WaitSetTest, DispatchReadyTakesOnlyResultsOfWhatIsWatched) {
  loop.WatchFd(pipe.readEnd(), FD_READ, window.hwnd(), WM_USER);
  TestPipe unwatched;
  struct Case {
    const char* name;
    pollfd result;
    size_t dispatched;
  };
  const Case cases[] = {
      {"nothing found", {pipe.readEnd(), POLLIN, 0}, 0},
      {"an event it did not ask for", {pipe.readEnd(), POLLIN, POLLOUT}, 0},
      {"a descriptor not watched", {unwatched.readEnd(), POLLIN, POLLIN}, 0},
      {"a negative descriptor", {-1, POLLIN, POLLIN}, 0},
      {"ready to read", {pipe.readEnd(), POLLIN, POLLIN}, 1},
      {"hung up", {pipe.readEnd(), POLLIN, POLLHUP}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.seen.clear();
    EXPECT_TRUE(loop.DispatchReady(&c.result, 1));
    EXPECT_EQ(window.seen.size(), c.dispatched);
  }
  EXPECT_EQ(window.seen[0].lParam, static_cast<LParam>(FD_EXCEPT));

  // The same result twice in one call: one message, the watch being out.
  window.seen.clear();
  const pollfd twice[] = {{pipe.readEnd(), POLLIN, POLLIN}, {pipe.readEnd(), POLLIN, POLLIN}};
  loop.DispatchReady(twice, 2);
  EXPECT_EQ(window.seen.size(), 1u);

  // An invalid descriptor is reported once and its watch dropped.
  const pollfd invalid{pipe.readEnd(), POLLIN, POLLNVAL};
  loop.DispatchReady(&invalid, 1);
  loop.DispatchReady(&invalid, 1);
  EXPECT_EQ(window.seen.size(), 2u);
  EXPECT_EQ(window.seen[1].lParam, static_cast<LParam>(FD_EXCEPT));
  MessageLoop::WaitSet set;
  loop.PrepareWait(set);
  EXPECT_EQ(set.fds.size(), 1u);

  // No results: only timers and waiting messages.
  loop.Post(window.hwnd(), WM_USER + 1);
  EXPECT_TRUE(loop.DispatchReady(nullptr, 4));
  EXPECT_EQ(window.seen.size(), 3u);
  // A wake-up with nothing posted.
  loop.PrepareWait(set);
  set.fds[0].revents = POLLIN;
  EXPECT_TRUE(loop.DispatchReady(set.fds.data(), set.fds.size()));
}

TEST_F(WaitSetTest, DispatchReadyDispatchesWhatWaitsNotWhatItsHandlersPost) {
  window.onMessage = [&](uint32_t, WParam w, LParam) -> LResult {
    loop.Post(window.hwnd(), WM_USER, w + 1);
    return 0;
  };
  loop.Post(window.hwnd(), WM_USER, 0);
  EXPECT_TRUE(loop.DispatchReady(nullptr, 0));
  EXPECT_EQ(window.seen.size(), 1u);
  MessageLoop::WaitSet set;
  loop.PrepareWait(set);
  EXPECT_EQ(set.timeoutMs, 0);  // what the handler posted waits
}

// A stand-in for a toolkit with a loop of its own: work handed to it from
// any thread waits until its dispatch runs, and its descriptor is readable
// meanwhile.
class Toolkit {
 public:
  Toolkit() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Toolkit() { close(fd_); }
  int fd() const { return fd_; }
  void Schedule(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    const uint64_t one = 1;
    EXPECT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  void Dispatch() {
    uint64_t count = 0;
    EXPECT_EQ(read(fd_, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(work_);
    }
    for (auto& w : work) w();
  }

 private:
  int fd_;
  std::mutex mutex_;
  std::vector<std::function<void()>> work_;
};

TEST(LoopDrivingAToolkit, ACallbackWatchOnItsDescriptorRunsItsDispatch) {
  MessageLoop loop;
  Toolkit toolkit;
  ASSERT_GE(toolkit.fd(), 0);
  ASSERT_NE(loop.WatchFd(toolkit.fd(), FD_READ, [&](int, uint32_t) { toolkit.Dispatch(); }), 0u);
  int ran = 0;
  std::thread other([&] {
    std::this_thread::sleep_for(milliseconds(50));
    toolkit.Schedule([&] { ++ran; });
  });
  const auto giveUp = steady_clock::now() + kGiveUp;
  while (ran == 0 && steady_clock::now() < giveUp) loop.RunOnce(1000);
  other.join();
  EXPECT_EQ(ran, 1);
}

// A toolkit's dispatcher waiting in the loop's place: every blocking wait
// goes through it with the loop's descriptors and time-out, and what it
// reports is taken as poll()'s answer.
TEST(LoopWaitingThroughAToolkit, BlockingWaitsGoThroughTheWaitFunction) {
  MessageLoop loop;
  RecordingWindow window;
  ASSERT_NE(window.Create("Waited", ""), 0u);
  TestPipe watched, target;
  ASSERT_NE(loop.WatchFd(watched.readEnd(), FD_READ, window.hwnd(), WM_USER + 1), 0u);
  struct Wait {
    std::vector<int> fds;
    int timeoutMs;
  };
  std::vector<Wait> waits;
  loop.SetWaitFunction([&](pollfd* fds, nfds_t count, int timeoutMs) {
    Wait wait{{}, timeoutMs};
    for (nfds_t i = 0; i < count; ++i) wait.fds.push_back(fds[i].fd);
    waits.push_back(wait);
    if (waits.size() == 1) watched.Write();  // becomes ready while the toolkit waits
    return poll(fds, count, timeoutMs);
  });

  ASSERT_TRUE(loop.RunOnce(5000));
  ASSERT_EQ(window.seen.size(), 1u);
  EXPECT_EQ(window.seen[0].message, WM_USER + 1);
  ASSERT_FALSE(waits.empty());
  // What is left of the time-out in real time: a busy machine takes a few milliseconds.
  EXPECT_LE(waits[0].timeoutMs, 5000);
  EXPECT_GT(waits[0].timeoutMs, 4000);
  EXPECT_NE(std::find(waits[0].fds.begin(), waits[0].fds.end(), watched.readEnd()),
            waits[0].fds.end());

  // WaitFd waits there too, for its own descriptor.
  waits.clear();
  ASSERT_TRUE(target.Write());
  EXPECT_EQ(loop.WaitFd(target.readEnd(), FD_READ, 2000), static_cast<int>(FD_READ));
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_NE(std::find(waits[0].fds.begin(), waits[0].fds.end(), target.readEnd()),
            waits[0].fds.end());

  // A wait that does not block is no toolkit's business; null puts poll() back.
  waits.clear();
  EXPECT_TRUE(loop.RunOnce(0));
  loop.SetWaitFunction(nullptr);
  EXPECT_TRUE(loop.RunOnce(20));
  EXPECT_TRUE(waits.empty());
}

}  // namespace
