/*
 * Tests the library's start and stop, its debug level, texts and message pumping, and then the
 * keep-alive timer as transports use it. The keep-alive tests call TransInit first, because it
 * starts the timer service whose slots the transports take. They call TransUnInit only after the
 * transport has been destroyed, so the slot is released while the service still runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/msgloop/message_loop.h"
#include "tests/support/linkless_transport.h"
#include "transport/linkserv.h"
#include "transport/strings/lslang_ids.h"
#include "transport/timer_service.h"

TEST(Library, InitAndUnInitAnswerOnce) {
  EXPECT_EQ(TransUnInit(), -1);
  EXPECT_EQ(TransInit(0), 0);
  // A second start is refused rather than counted, so the single TransUnInit below is enough.
  EXPECT_EQ(TransInit(0), -1);
  EXPECT_EQ(linkserv::TimerKind(), 2);
  EXPECT_EQ(TransUnInit(), 0);
  EXPECT_EQ(TransUnInit(), -1);
  EXPECT_EQ(linkserv::TimerKind(), 0);
}

TEST(Library, DebugLevelWord) {
  EXPECT_EQ(SetDebugLevel(0x4B), 0x4Bu);
  EXPECT_EQ(GetDebugLevel(), 0x4Bu);
  // The level is global to the process; it is put back for the tests that follow.
  SetDebugLevel(0);
}

TEST(Library, TextsComeFromTheLanguageLibraryOrTheOwnTable) {
  EXPECT_STREQ(linkserv::LoadText(IDS_NO_RECEIVE_BUFFER),
               "Out of memory: a received block was dropped.");
  // An unknown id gives an empty text, not null.
  EXPECT_STREQ(linkserv::LoadText(99999), "");
  EXPECT_EQ(linkserv::PlatformKind(), 0);
}

namespace {
// Counts only WM_USER, so other messages in the queue do not disturb the numbers.
class Counter : public platform::Window {
 public:
  int seen = 0;

 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam w, platform::LParam l) override {
    if (message == platform::WM_USER) ++seen;
    return platform::Window::WindowProc(message, w, l);
  }
};
}  // namespace

TEST(Library, DrainMessageQueueDispatchesAtMost101) {
  Counter window;
  window.Create("Counter", "");
  for (int i = 0; i < 200; ++i) platform::PostMessage(window.hwnd(), platform::WM_USER);
  EXPECT_EQ(DrainMessageQueue(), 0);
  // One call takes a bounded share of the queue: 101 of the 200 messages now, the other 99 in the
  // next call.
  EXPECT_EQ(window.seen, 101);
  DrainMessageQueue();
  EXPECT_EQ(window.seen, 200);
  EXPECT_EQ(DrainMessageQueue(), 0);
}

namespace {
// Looks every 20 ms until the value is reached or the limit passes. The last comparison reads the
// value afresh, so a tick that comes just at the limit still counts.
bool WaitFor(const std::atomic<int>& value, int atLeast, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (value < atLeast && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return value >= atLeast;
}
}  // namespace

TEST(KeepAlive, TicksOnlyWhileIdleAndStopsWithTheTransport) {
  ASSERT_EQ(TransInit(0), 0);
  {
    testsupport::LinklessTransport t;
    t.StartKeepAlive(1);
    EXPECT_EQ(t.m_bKeepAliveArmed, 1);
    EXPECT_GE(t.m_nKeepAliveTimerId, 1);
    EXPECT_TRUE(WaitFor(t.ticks, 1, std::chrono::seconds(10)));

    t.SuspendKeepAlive();  // a transfer in progress
    // Read after the suspension, since a tick may still arrive up to that point.
    int before = t.ticks;
    // Leaves time for a tick that the suspension failed to hold back to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(t.ticks, before);
    t.ResumeKeepAlive();
    EXPECT_TRUE(WaitFor(t.ticks, before + 1, std::chrono::seconds(10)));

    t.StopKeepAlive();
    EXPECT_EQ(t.m_bKeepAliveArmed, 0);
    EXPECT_EQ(t.m_nKeepAliveTimerId, 0);
    // Armed once more so that the destructor has a slot to release.
    t.StartKeepAlive(1);
  }  // the destructor releases the slot before the object is gone
  EXPECT_EQ(TransUnInit(), 0);
}

namespace {
// Leaves its slot to the base destructor, which must release it.
class BareTransport : public CTransportBase {
 public:
  BareTransport() : CTransportBase(0) {}
  // Does nothing and there is no member to touch, which is why this class can leave the release to
  // the base.
  void KeepAlive() override {}
  int32_t Reset() override { return 0; }
  int32_t StartListen() override { return 0; }
  int32_t StopListen() override { return 0; }
  int32_t PollConnection() override { return TRANS_ERR_LINK; }
  int32_t EstablishConnection() override { return 0; }
  int32_t ConnectToHost(int, HostInfoType*) override { return 0; }
  int32_t Disconnect() override { return 0; }
  int32_t SendDataBlock(uint16_t, void*, uint32_t) override { return 0; }
  int32_t RecvDataBlock(uint16_t*, void**, uint32_t*) override { return 0; }
  int32_t SendCommand(void*, uint32_t, void**, uint32_t*) override { return 0; }
  uint32_t MaxBlockSize() override { return 0xFFFF; }
};
}  // namespace

TEST(KeepAlive, BaseDestructorReleasesTheSlot) {
  ASSERT_EQ(TransInit(0), 0);
  auto* t = new BareTransport;
  t->StartKeepAlive(1000);  // never ticks during the test
  ASSERT_EQ(t->m_bKeepAliveArmed, 1);
  // Kept aside, as the object is gone by the time the slot is checked.
  int id = t->m_nKeepAliveTimerId;
  // Both calls succeed only on a slot in use, which shows that the -1 after the delete comes from
  // the release. The resume undoes the suspend.
  EXPECT_EQ(timersvc::SuspendTimer(linkserv::TimerKind(), id), 0);
  EXPECT_EQ(timersvc::ResumeTimer(linkserv::TimerKind(), id), 0);
  delete static_cast<CTransportBase*>(t);
  EXPECT_EQ(timersvc::SuspendTimer(linkserv::TimerKind(), id), -1) << "the slot is free";
  EXPECT_EQ(TransUnInit(), 0);
}

// With no timer service there is no slot to take. The transport stays unarmed, and the remaining
// calls must cope with that.
TEST(KeepAlive, WithoutTransInitNothingIsArmed) {
  testsupport::LinklessTransport t;
  t.StartKeepAlive(1);
  EXPECT_EQ(t.m_bKeepAliveArmed, 0);
  t.SuspendKeepAlive();
  t.ResumeKeepAlive();
  t.StopKeepAlive();
}
