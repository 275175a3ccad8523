// The relay's forwarding between two real links: a primary PC on a thread of
// its own runs a whole Sync session over its TCP listener, the relay's client
// connection carries it to a handheld in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "manager/app/relay_loop.h"
#include "platform/msgloop/message_loop.h"
#include "synclib/sync_api.h"
#include "tests/e2e/e2e_support.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::MessageLoop::Current().RunOnce(10);
  }
  return true;
}

// Another PC's manager: accepts the relay, then runs the session over it.
class PrimaryPc {
 public:
  PrimaryPc() {
    std::promise<uint16_t> bound;
    std::future<uint16_t> port = bound.get_future();
    thread_ = std::thread([this, b = std::move(bound)]() mutable { Run(b); });
    this->port = port.get();
  }
  ~PrimaryPc() {
    stop = true;
    thread_.join();
  }
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::atomic<uint32_t> attributes{0};
  std::atomic<int> cancelPending{0};

 private:
  void Run(std::promise<uint16_t>& bound) {
    CTransportTCP listener;
    listener.SetPortForTest(0);
    const int32_t started = listener.StartListen();
    bound.set_value(started == 0 ? listener.ListenPort() : 0);
    if (started != 0) return;
    if (PumpUntil([&] { return stop || listener.PollConnection() == 0; }) && !stop &&
        listener.EstablishConnection() == 0) {
      attributes = listener.GetAttributes();
      e2e::RunSession(&listener);
      cancelPending = listener.IsCancelPending();
    }
    listener.Disconnect();  // as the session driver's end does
    listener.StopListen();
    DrainMessageQueue();
    done = true;
  }
  std::thread thread_;
};

class RelayOverTcp : public testing::Test {
 protected:
  RelayOverTcp() { linkserv::vnrp::SetPortForTest(0); }
  testsupport::TempHome home;
};

TEST_F(RelayOverTcp, AWholeSessionPassesAndThePrimaryEndsIt) {
  handheld::Model model;
  e2e::FillModel(model);
  handheld::CommandLayer layer(model);
  testsupport::InProcessTransport handheld(
      [&layer](const handheld::Bytes& request) { return layer.Handle(request); });
  handheld.exactBuffers = true;  // a block given back twice, or never, shows under the sanitizer

  PrimaryPc primary;
  ASSERT_NE(primary.port, 0);
  CTransportTCP network;
  network.SetPortForTest(primary.port);
  ASSERT_EQ(network.Reset(), 0);
  HostInfoType host{};
  std::strcpy(host.hostName, "!!");
  std::strcpy(host.address, "127.0.0.1");
  ASSERT_EQ(network.ConnectToHost(1, &host), 0);

  int exchanges = 0;
  app::RelaySides sides;
  sides.primary = &network;
  sides.handheld = &handheld;
  sides.cancelRequested = [&] { return ++exchanges >= 3; };  // pressed during the third
  const app::RelayOutcome outcome = app::ForwardBlocks(sides);
  network.Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return primary.done.load(); }));

  EXPECT_EQ(outcome.end, app::RelayEnd::kPrimaryFinished);
  EXPECT_EQ(outcome.error, 0);
  EXPECT_TRUE(outcome.cancelForwarded);
  EXPECT_EQ(outcome.commands, layer.CommandsReceived());
  EXPECT_EQ(primary.cancelPending, 1);
  EXPECT_EQ(primary.attributes, TRANS_ATTR_REMOTE | TRANS_ATTR_CRADLE);
  // What the primary PC did, the handheld holds.
  e2e::ExpectSessionChanges(model);
}

}  // namespace
