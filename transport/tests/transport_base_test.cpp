/*
 * Tests the shared part of the transports on one without a link: receive buffers, transaction ids,
 * error text, log callback and keep-alive holds. The buffer tests follow the owner in the packet
 * head, which decides whether TransReturnRcvBuf hands a block back to its transport or frees it.
 * The keep-alive tests run real ticks on the timer service's worker thread, so their fixture
 * starts that service before each test and stops it afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "shared/packet_buffer.h"
#include "tests/support/linkless_transport.h"
#include "transport/linkserv.h"
#include "transport/timer_service.h"

TEST(ReceiveBuffer, CachedBufferIsLentAgainAfterReturn) {
  testsupport::LinklessTransport t;
  void* first = t.AllocReceiveBuffer(100);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PacketHead(first)->owner, &t);
  // A request for 100 bytes still gets a full 5120-byte block, which is why the later request for
  // 5120 can be served by the same one.
  EXPECT_EQ(PacketHead(first)->size, kReceiveCacheSize);
  EXPECT_EQ(t.m_pFreeCache, nullptr);
  TransReturnRcvBuf(first);
  EXPECT_EQ(t.m_pFreeCache, first);
  EXPECT_EQ(t.AllocReceiveBuffer(kReceiveCacheSize), first);
  TransReturnRcvBuf(first);
}

TEST(ReceiveBuffer, TwoRepliesHeldAtOnce) {
  testsupport::LinklessTransport t;
  void* first = t.AllocReceiveBuffer(10);
  void* second = t.AllocReceiveBuffer(10);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The second request finds the cache block still lent, so the transport gives up the first and
  // caches the second. Without an owner, the first cannot displace the second when it comes back.
  EXPECT_EQ(PacketHead(first)->owner, nullptr);  // disowned
  EXPECT_EQ(PacketHead(second)->owner, &t);
  EXPECT_EQ(t.m_pRecvCache, second);
  TransReturnRcvBuf(first);  // freed (the sanitizer build checks it)
  EXPECT_EQ(t.m_pFreeCache, nullptr);
  TransReturnRcvBuf(second);
  EXPECT_EQ(t.m_pFreeCache, second);
}

TEST(ReceiveBuffer, LargeBlockIsNeverCached) {
  testsupport::LinklessTransport t;
  // One byte over kReceiveCacheSize: the block gets its exact size and no owner, and the cache
  // stays empty.
  void* big = t.AllocReceiveBuffer(5121);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(PacketHead(big)->owner, nullptr);
  EXPECT_EQ(PacketHead(big)->size, 5121u);
  EXPECT_EQ(t.m_pRecvCache, nullptr);
  TransReturnRcvBuf(big);
  EXPECT_EQ(t.m_pFreeCache, nullptr);
}

TEST(ReceiveBuffer, NullAndBufferOutlivingItsTransport) {
  TransReturnRcvBuf(nullptr);
  void* held;
  {
    testsupport::LinklessTransport t;
    held = t.AllocReceiveBuffer(64);
    ASSERT_NE(held, nullptr);
  }
  // The transport's destructor has cleared the owner of the block still on loan.
  EXPECT_EQ(PacketHead(held)->owner, nullptr);
  TransReturnRcvBuf(held);  // freed, not handed to a dead transport
}

TEST(TransportBase, TransactionIdsSkipZeroAnd255) {
  testsupport::LinklessTransport t;
  // m_bLastTransId starts at 1, so the first id handed out is 2. After 254 the count wraps to 1,
  // passing over 255 and 0.
  EXPECT_EQ(t.NextTransactionId(), 2);
  for (int i = 3; i <= 254; ++i) ASSERT_EQ(t.NextTransactionId(), i);
  EXPECT_EQ(t.NextTransactionId(), 1);
  EXPECT_EQ(t.NextTransactionId(), 2);
}

TEST(TransportBase, ErrorTextIsCutTo255) {
  testsupport::LinklessTransport t;
  EXPECT_STREQ(t.GetLastErrorString(), "");
  t.SetLastErrorText(std::string(400, 'x').c_str());
  // m_szErrorText has 256 bytes: 255 characters and the terminator.
  EXPECT_EQ(std::string(t.GetLastErrorString()), std::string(255, 'x'));
  t.SetLastErrorText("port busy");
  EXPECT_STREQ(t.GetLastErrorString(), "port busy");
}

TEST(TransportBase, PlainOperations) {
  testsupport::LinklessTransport t;
  EXPECT_EQ(t.GetAttributes(), TRANS_ATTR_CRADLE);
  EXPECT_EQ(t.SetRecvTOutOverride(30), 0);
  // Each call returns the value it replaces, here the 30 set just before.
  EXPECT_EQ(t.SetRecvTOutOverride(0), 30);
  EXPECT_EQ(t.ForwardCancelRequest(), 0);
  EXPECT_EQ(t.IsCancelPending(), 0);
  EXPECT_EQ(t.IsSerialConnectionPending(), 0);
  EXPECT_EQ(t.m_bLastTransId, 1);
  EXPECT_EQ(t.m_lErrCRC, 0);
}

namespace {
// TransLogFunc has no user pointer, so the callback leaves its results in globals.
std::string gLogged;
int gLoggedValue;
void Capture(const char* text, int value) {
  gLogged = text;
  gLoggedValue = value;
}
}  // namespace

TEST(TransportBase, LogCallbackFormats) {
  testsupport::LinklessTransport t;
  t.LogToCallback(1, "ignored %d", 1);  // no callback yet: nothing happens
  t.SetLogFunc(Capture, 7);
  t.LogToCallback(1, "VNRP Initialization error %ld\n", 10048L);
  EXPECT_EQ(gLogged, "VNRP Initialization error 10048\n");
  // The callback receives the value given to LogToCallback, not the 7 given to SetLogFunc.
  EXPECT_EQ(gLoggedValue, 1);
}

namespace {

using namespace std::chrono_literals;

// A tick that takes its time, and tells when it is under way.
class SlowTickTransport : public testsupport::LinklessTransport {
 public:
  ~SlowTickTransport() override { StopKeepAlive(); }  // before this part goes
  // inTick falls only after the count has risen, so a false reading after a tick means that tick's
  // work is complete.
  void KeepAlive() override {
    inTick = true;
    std::this_thread::sleep_for(30ms);
    ++ticks;
    inTick = false;
  }
  std::atomic<bool> inTick{false};
};

// Polls every 100 microseconds and gives up after 10 seconds, so a missing tick fails the test
// instead of hanging it.
bool WaitUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

class KeepAliveHoldTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TransInit(0), 0); }
  void TearDown() override { EXPECT_EQ(TransUnInit(), 0); }
  // Returns 0 only if the slot was suspended, so it serves as a probe, but a successful probe also
  // sets the slot running.
  static int Resume(int id) { return timersvc::ResumeTimer(linkserv::TimerKind(), id); }
  static int Suspend(int id) { return timersvc::SuspendTimer(linkserv::TimerKind(), id); }
};

TEST_F(KeepAliveHoldTest, WaitsForATickUnderWayAndKeepsTheNextOnesOut) {
  SlowTickTransport t;
  t.StartKeepAliveMs(1);
  ASSERT_TRUE(WaitUntil([&] { return t.inTick.load(); })) << "no tick";
  {
    CTransportBase::KeepAliveHold hold(t);
    EXPECT_FALSE(t.inTick) << "the hold did not wait for the tick";
    int ticks = t.ticks;
    // Far longer than the 1 ms period plus the 30 ms tick, so a slot left running would raise the
    // count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(t.ticks, ticks);
  }
  int ticks = t.ticks;
  EXPECT_TRUE(WaitUntil([&] { return t.ticks > ticks; })) << "ticks did not come back";
}

TEST_F(KeepAliveHoldTest, NestsAndResumesOnlyTheSlotItSuspended) {
  testsupport::LinklessTransport t;
  { CTransportBase::KeepAliveHold idle(t); }  // nothing armed: nothing to do
  EXPECT_EQ(t.m_bKeepAliveArmed, 0);

  // A period of 100 seconds keeps ticks out of the test; only the slot's state matters.
  t.StartKeepAliveMs(100000);
  const int id = t.m_nKeepAliveTimerId;
  {
    CTransportBase::KeepAliveHold outer(t);
    { CTransportBase::KeepAliveHold inner(t); }
    EXPECT_EQ(Resume(id), 0) << "the inner hold let the slot go";
    // Undoes the probe above, so that the outer hold again has a suspended slot to resume.
    ASSERT_EQ(Suspend(id), 0);
  }
  EXPECT_EQ(Resume(id), -1) << "the outer hold did not resume";

  // Stopped and armed anew under a hold, and suspended by someone else: the
  // hold's end must not undo that suspension.
  {
    CTransportBase::KeepAliveHold hold(t);
    t.StopKeepAlive();
    // The new arming gets a new count, which no longer matches the one the hold recorded, even if
    // the slot id is reused.
    t.StartKeepAliveMs(100000);
    t.SuspendKeepAlive();
  }
  ASSERT_EQ(t.m_bKeepAliveArmed, 1);
  // Success shows the suspension outlived the hold; the second call then finds the slot running.
  EXPECT_EQ(Resume(t.m_nKeepAliveTimerId), 0);
  EXPECT_EQ(Resume(t.m_nKeepAliveTimerId), -1);

  // Stopped under a hold: nothing to resume at its end.
  {
    CTransportBase::KeepAliveHold hold(t);
    t.StopKeepAlive();
  }
  EXPECT_EQ(t.m_bKeepAliveArmed, 0);
}

}  // namespace
