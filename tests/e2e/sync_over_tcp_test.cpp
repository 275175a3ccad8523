// A whole sync session: libdbrelay.so over the network transport against the
// simulated handheld on loopback TCP, and the handheld's memory checked after.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/msgloop/message_loop.h"
#include "synclib/sync_api.h"
#include "tests/e2e/e2e_support.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

// The tests drive the desktop side of a sync from the test's own thread, while a TcpHandheld
// answers from one model through the command layer. Connect() must finish its handshake before
// SyncInit is given the listener. The tests differ in the fault they plant: none, one error reply,
// or a closed link.
constexpr int kPatienceMs = 20000;

// Waits, pumping this thread's messages, until done() holds.
bool PumpUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!done()) {
    // Checked only after done() fails, so a condition met during the last pump still counts.
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::MessageLoop::Current().RunOnce(10);
  }
  return true;
}

class SyncOverTcp : public ::testing::Test {
 protected:
  void SetUp() override { e2e::FillModel(model); }

  // Listens on free ports, lets the handheld connect and runs the handshake.
  void Connect(handheld::TcpHandheldOptions options = {}) {
    // Both ports are set to 0 before StartListen, so the system picks them; ListenPort() then
    // tells the handheld where to connect.
    linkserv::vnrp::SetPortForTest(0);
    listener.SetPortForTest(0);
    ASSERT_EQ(listener.StartListen(), 0);
    hh = std::make_unique<handheld::TcpHandheld>(layer.Handler(), options);
    ASSERT_TRUE(hh->ConnectTo("127.0.0.1", listener.ListenPort()));
    hh->Start();
    ASSERT_TRUE(PumpUntil([&] { return listener.PollConnection() == 0; }));
    ASSERT_EQ(listener.EstablishConnection(), 0);
  }

  void TearDown() override {
    // The desktop side closes before Join, so the handheld sees the link go and can finish.
    SyncDeInit();
    listener.Disconnect();
    listener.StopListen();
    if (hh) report = hh->Join();
  }

  // Members are destroyed in reverse: hh goes before the layer whose handler it calls, and the
  // layer before its model.
  testsupport::TempHome home;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  CTransportTCP listener;
  std::unique_ptr<handheld::TcpHandheld> hh;
  handheld::TcpHandheldReport report;
};

TEST_F(SyncOverTcp, WholeSessionChangesTheHandheld) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(e2e::RunSession(&listener));
  listener.Disconnect();
  // Joined first, so the handheld is done with the model before it is checked.
  report = hh->Join();
  EXPECT_EQ(report.end, "desktop closed");
  e2e::ExpectSessionChanges(model);
}

TEST_F(SyncOverTcp, HandheldErrorReachesTheCaller) {
  layer.AddFault(handheld::Fault::Error(2, 16));  // the command after the system information
  Connect();
  ASSERT_EQ(SyncInit(&listener), 0);
  int32_t token = 0;
  // The fault is spent on this call, so the same call then succeeds.
  EXPECT_EQ(SyncRegisterConduit(&token), SR_NO_SPACE);
  EXPECT_EQ(token, 0);
  EXPECT_EQ(SyncRegisterConduit(&token), 0);
}

TEST_F(SyncOverTcp, LinkClosedMidSessionIsAFatalResult) {
  handheld::TcpHandheldOptions options;
  // Commands 1 and 2 serve SyncInit and SyncReadUserID; the third, from SyncOpenDB, meets the
  // close.
  options.fault = {handheld::TcpStep::kCommand, 3, handheld::TcpFault::kClose, 0};
  Connect(options);
  ASSERT_EQ(SyncInit(&listener), 0);
  UserIdentityBlock user{};
  ASSERT_EQ(SyncReadUserID(&user), 0);
  uint8_t handle = 0;
  const SyncResult lost = SyncOpenDB("MemoDB", 0, &handle, 0xE0);
  EXPECT_EQ(lost, SR_CONNECTION_LOST);
  EXPECT_NE(lost & SR_FATAL, 0);
}

}  // namespace
