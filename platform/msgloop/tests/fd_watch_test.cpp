/*
 * These tests drive a MessageLoop over a real pipe, while a hand-moved clock decides when the loop
 * polls again. Writing to the pipe makes a watched descriptor ready, the loop turns that into one
 * queued message, and dispatching it reaches either the recording window or a callback. Until that
 * dispatch the watch stays quiet, so the tests rely on the order of write, clock step, peek and
 * pump.
 */
#include <fcntl.h>
#include <unistd.h>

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

constexpr uint32_t kReadable = WM_USER + 1;

class FdWatchTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body but TearDown still runs, which is why it checks
  // each end before closing it.
  void SetUp() override {
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    ASSERT_NE(window.Create("Socket", ""), 0u);
  }
  void TearDown() override {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void WriteBytes(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(write(fds[1], "x", 1), 1);
  }
  // The pipe is non-blocking, so reading it when empty returns false instead of hanging the test.
  bool ReadByte() {
    char c;
    return read(fds[0], &c, 1) == 1;
  }

  // -1 marks an end that is not open. A test that closes an end itself must store -1 here, or
  // TearDown would close the same number twice.
  int fds[2] = {-1, -1};
  ManualClock clock;
  MessageLoop loop{&clock};
  // Declared last so that it is destroyed first, while the loop and its clock still exist.
  RecordingWindow window;
};

TEST_F(FdWatchTest, OneMessagePerReadinessReArmedAfterDispatch) {
  const uint32_t watch = loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  ASSERT_NE(watch, 0u);
  // This pump uses up the immediate look a new watch gets, so the bytes written next are found
  // only after the clock moves.
  EXPECT_EQ(loop.Pump(10), 0);

  // Readiness that arises after a poll is seen once the poll interval passed.
  WriteBytes(2);
  clock.now += MessageLoop::kFdPollIntervalMs;
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_EQ(loop.QueuedCount(), 1u);  // not polled again while its message waits
  EXPECT_EQ(msg.hwnd, window.hwnd());
  EXPECT_EQ(msg.message, kReadable);
  EXPECT_EQ(msg.wParam, static_cast<WParam>(fds[0]));
  EXPECT_EQ(msg.lParam, static_cast<LParam>(FD_READ));

  // Each dispatch reads one byte; the re-armed watch reports the second.
  window.onMessage = [&](uint32_t, WParam, LParam) -> LResult { return ReadByte(); };
  // Two bytes give two dispatches: the first read leaves one byte, so the watch reports again, and
  // the second empties the pipe.
  EXPECT_EQ(loop.Pump(10), 2);
  EXPECT_EQ(window.seen.size(), 2u);
  EXPECT_EQ(loop.Pump(10), 0);

  WriteBytes(1);
  clock.now += MessageLoop::kFdPollIntervalMs;
  EXPECT_EQ(loop.Pump(10), 1);
}

TEST_F(FdWatchTest, ATakenMessageKeepsTheWatchQuietUntilDispatched) {
  loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  WriteBytes(1);
  Message msg;
  ASSERT_TRUE(loop.Peek(msg));
  EXPECT_FALSE(loop.Peek(msg, false));
  loop.Dispatch(msg);  // not read: still ready, so reported again
  ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_EQ(msg.message, kReadable);
}

TEST_F(FdWatchTest, CallbackWatchesRunTheirCallback) {
  std::vector<std::pair<int, uint32_t>> calls;
  const uint32_t watch = loop.WatchFd(fds[0], FD_READ, [&](int fd, uint32_t bits) {
    calls.emplace_back(fd, bits);
    ReadByte();
  });
  ASSERT_NE(watch, 0u);
  WriteBytes(1);
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(msg.message, WM_FD_READY);
  EXPECT_EQ(loop.Pump(10), 1);
  EXPECT_EQ(calls, (std::vector<std::pair<int, uint32_t>>{{fds[0], FD_READ}}));

  // Unwatching from inside the callback.
  calls.clear();
  loop.WatchFd(fds[0], FD_READ, [&](int fd, uint32_t bits) {
    calls.emplace_back(fd, bits);
    // The byte is left unread, so only the unwatching keeps this pump from running the callback
    // again.
    loop.UnwatchFdsOf(fd);
  });
  WriteBytes(1);
  EXPECT_EQ(loop.Pump(10), 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(FdWatchTest, UnwatchAndReplacementDropTheWaitingMessage) {
  const uint32_t first = loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  WriteBytes(1);
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  EXPECT_TRUE(loop.UnwatchFd(first));
  EXPECT_EQ(loop.QueuedCount(), 0u);
  EXPECT_FALSE(loop.UnwatchFd(first));
  EXPECT_EQ(loop.Pump(10), 0);

  // The byte written earlier was never read, so the new watch finds the pipe ready without another
  // write.
  const uint32_t second = loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  ASSERT_TRUE(loop.Peek(msg, false));
  int callbacks = 0;
  const uint32_t third = loop.WatchFd(fds[0], FD_READ, [&](int, uint32_t) {
    ++callbacks;
    ReadByte();
  });
  EXPECT_NE(third, second);
  EXPECT_FALSE(loop.UnwatchFd(second));  // replaced
  EXPECT_EQ(loop.Pump(10), 1);
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(window.seen.empty());

  loop.UnwatchFdsOf(fds[0]);
  EXPECT_FALSE(loop.UnwatchFd(third));
}

TEST_F(FdWatchTest, RefusedWatches) {
  EXPECT_EQ(loop.WatchFd(-1, FD_READ, window.hwnd(), kReadable), 0u);
  EXPECT_EQ(loop.WatchFd(fds[0], 0, window.hwnd(), kReadable), 0u);
  EXPECT_EQ(loop.WatchFd(fds[0], FD_READ, 0, kReadable), 0u);
  EXPECT_EQ(loop.WatchFd(fds[0], FD_READ, FdCallback()), 0u);
}

TEST_F(FdWatchTest, HangUpAndClosedDescriptorsAreReportedAsExceptions) {
  loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  close(fds[1]);
  fds[1] = -1;
  // A hang-up does not clear by being handled, so the limit of 1 keeps this to a single message.
  loop.Pump(1);
  ASSERT_EQ(window.seen.size(), 1u);
  EXPECT_TRUE(window.seen[0].lParam & FD_EXCEPT);

  // A descriptor closed under its watch is reported once, not in a loop.
  window.seen.clear();
  const uint32_t watch = loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  close(fds[0]);
  // The number is kept because the message still carries it in wParam after the descriptor is
  // closed.
  const int closed = fds[0];
  fds[0] = -1;
  EXPECT_EQ(loop.Pump(10), 1);
  EXPECT_EQ(window.seen, (std::vector<Seen>{{kReadable, static_cast<WParam>(closed), FD_EXCEPT}}));
  EXPECT_FALSE(loop.UnwatchFd(watch));
}

TEST_F(FdWatchTest, DestroyingTheWindowEndsItsWatches) {
  const uint32_t watch = loop.WatchFd(fds[0], FD_READ, window.hwnd(), kReadable);
  WriteBytes(1);
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  window.Destroy();
  EXPECT_EQ(loop.QueuedCount(), 0u);
  EXPECT_FALSE(loop.UnwatchFd(watch));
}

TEST_F(FdWatchTest, WaitFdWaitsForOneDescriptorAndOnlyNotesTheRest) {
  int other[2];
  ASSERT_EQ(pipe2(other, O_NONBLOCK), 0);
  loop.WatchFd(other[0], FD_READ, window.hwnd(), kReadable);
  ASSERT_EQ(write(other[1], "y", 1), 1);
  loop.SetTimer(window.hwnd(), 1, 100);
  clock.now += 100;

  const auto start = std::chrono::steady_clock::now();
  // The timeout runs in real time although the manual clock stands still; the check below allows 5
  // ms of slack.
  EXPECT_EQ(loop.WaitFd(fds[0], FD_READ, 50), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  EXPECT_TRUE(window.seen.empty());   // nothing dispatched
  EXPECT_EQ(loop.QueuedCount(), 2u);  // but the watch and the timer were noted

  WriteBytes(1);
  EXPECT_EQ(loop.WaitFd(fds[0], FD_READ, 60000), static_cast<int>(FD_READ));
  EXPECT_EQ(loop.WaitFd(fds[1], FD_WRITE, 0), static_cast<int>(FD_WRITE));
  EXPECT_EQ(loop.WaitFd(-1, FD_READ, 0), -1);
  // Still 2: the other pipe stays ready, but its waiting message is not queued twice.
  EXPECT_EQ(loop.QueuedCount(), 2u);
  close(other[0]);
  close(other[1]);
}

}  // namespace
