#include <gtest/gtest.h>

#include <string>

#include "shared/packet_buffer.h"
#include "tests/support/linkless_transport.h"
#include "transport/linkserv.h"

TEST(ReceiveBuffer, CachedBufferIsLentAgainAfterReturn) {
  testsupport::LinklessTransport t;
  void* first = t.AllocReceiveBuffer(100);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PacketHead(first)->owner, &t);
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
  EXPECT_EQ(PacketHead(held)->owner, nullptr);
  TransReturnRcvBuf(held);  // freed, not handed to a dead transport
}

TEST(TransportBase, TransactionIdsSkipZeroAnd255) {
  testsupport::LinklessTransport t;
  EXPECT_EQ(t.NextTransactionId(), 2);
  for (int i = 3; i <= 254; ++i) ASSERT_EQ(t.NextTransactionId(), i);
  EXPECT_EQ(t.NextTransactionId(), 1);
  EXPECT_EQ(t.NextTransactionId(), 2);
}

TEST(TransportBase, ErrorTextIsCutTo255) {
  testsupport::LinklessTransport t;
  EXPECT_STREQ(t.GetLastErrorString(), "");
  t.SetLastErrorText(std::string(400, 'x').c_str());
  EXPECT_EQ(std::string(t.GetLastErrorString()), std::string(255, 'x'));
  t.SetLastErrorText("port busy");
  EXPECT_STREQ(t.GetLastErrorString(), "port busy");
}

TEST(TransportBase, PlainOperations) {
  testsupport::LinklessTransport t;
  EXPECT_EQ(t.GetAttributes(), TRANS_ATTR_CRADLE);
  EXPECT_EQ(t.SetRecvTOutOverride(30), 0);
  EXPECT_EQ(t.SetRecvTOutOverride(0), 30);
  EXPECT_EQ(t.ForwardCancelRequest(), 0);
  EXPECT_EQ(t.IsCancelPending(), 0);
  EXPECT_EQ(t.IsSerialConnectionPending(), 0);
  EXPECT_EQ(t.m_bLastTransId, 1);
  EXPECT_EQ(t.m_lErrCRC, 0);
}

namespace {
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
  EXPECT_EQ(gLoggedValue, 1);
}
