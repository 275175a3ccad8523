// A listening network transport on free ports, with a private home.
#pragma once

#include <gtest/gtest.h>

#include "net_test_support.h"
#include "tests/support/temp_home.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace nettest {

// Each test gets a TCP listener and a name responder started together on the test thread; port is
// where its peers connect.
class ListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose; it must be set before StartListen, which also starts the
    // responder.
    linkserv::vnrp::SetPortForTest(0);
    listener.SetPortForTest(0);
    ASSERT_EQ(listener.StartListen(), 0);
    port = listener.ListenPort();
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    listener.Disconnect();
    listener.StopListen();
    DrainMessageQueue();
  }
  bool AcceptOne() {
    return PumpUntil([&] { return listener.PollConnection() == 0; });
  }

  testsupport::TempHome home;
  CTransportTCP listener;
  uint16_t port = 0;
};

}  // namespace nettest
