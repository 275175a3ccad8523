// The fixed ports: TCP 14238 and UDP 14237. Every test binary that binds them
// shares one ctest resource lock, so that they never run at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "net_test_support.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using namespace nettest;

// Each test starts with a transport listening on the default ports, since no port is overridden.
// The fake lookup is filled before StartListen, and as it is declared before the listener it also
// outlives it.
class FixedPorts : public testing::Test {
 protected:
  void SetUp() override {
    lookup.localName = "deskpc";
    lookup.entries.push_back({"deskpc", {"deskpc", {}, {Ip("10.1.2.3")}}});
    ASSERT_EQ(listener.StartListen(), 0);
  }
  void TearDown() override {
    listener.Disconnect();
    listener.StopListen();
    DrainMessageQueue();
  }
  testsupport::TempHome home;
  FakeLookup lookup;
  CTransportTCP listener;
};

TEST_F(FixedPorts, HandheldReachesTheListenerOn14238) {
  EXPECT_EQ(listener.ListenPort(), 14238);
  // The handheld echoes each request, so the 3 bytes sent below come back as 3.
  handheld::TcpHandheld hh([](const handheld::Bytes& r) { return r; });
  ASSERT_TRUE(hh.ConnectTo("127.0.0.1", 14238));
  hh.Start();
  ASSERT_TRUE(PumpUntil([&] { return listener.PollConnection() == 0; }));
  ASSERT_EQ(listener.EstablishConnection(), 0);
  Bytes request = {9, 8, 7};
  void* reply = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(listener.SendCommand(request.data(), 3, &reply, &length), 0);
  EXPECT_EQ(length, 3u);
  TransReturnRcvBuf(reply);
}

TEST_F(FixedPorts, ResponderAnswersOn14237) {
  EXPECT_EQ(linkserv::vnrp::ResponderPort(), 14237);
  Fd asker = Udp();
  Bytes query = {0xFA, 0xDE, 0x01, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 'd', 'e', 's', 'k', 'p', 'c', 0};
  sockaddr_in to = Address(Loopback(), 14237);
  sendto(asker.get(), query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ASSERT_TRUE(PumpUntil([&] { return Readable(asker.get(), 0); }));
  // Larger than the expected 19 bytes, so an answer that is too long fails the comparison instead
  // of being cut to fit.
  Bytes answer(64);
  answer.resize(static_cast<size_t>(recv(asker.get(), answer.data(), answer.size(), 0)));
  EXPECT_EQ(answer, (Bytes{0xFA, 0xDE, 0x02, 0x2A, 10, 1, 2, 3, 0, 0, 0, 0, 'd', 'e', 's', 'k', 'p',
                           'c', 0}));
}

TEST_F(FixedPorts, SecondListenerCannotTakeThePort) {
  CTransportTCP second;
  // The fixture's listener already holds the port. After the failure ListenPort gives 0, not the
  // port that was asked for.
  EXPECT_EQ(second.StartListen(), TRANS_ERR_LINK);
  EXPECT_STREQ(second.GetLastErrorString(), "Error starting TCP listen");
  EXPECT_EQ(second.ListenPort(), 0);
}

TEST_F(FixedPorts, ClientReachesAListenerOnTheDefaultPort) {
  std::atomic<int32_t> handshake{-1};
  // ConnectToHost blocks until this thread has run the listener's half of the handshake, so the
  // client needs a thread of its own.
  std::thread other([&] {
    CTransportTCP client;
    HostInfoType host{};
    std::strcpy(host.hostName, "!!");
    std::strcpy(host.address, "127.0.0.1");
    handshake = client.ConnectToHost(0, &host);
    client.Disconnect();
  });
  bool accepted = PumpUntil([&] { return listener.PollConnection() == 0; });
  // Without a connection there is nothing to shake hands on; -1 then makes the check below fail.
  int32_t result = accepted ? listener.EstablishConnection() : -1;
  // Joined before the checks, so handshake holds the client's final result.
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(handshake, 0);
}

}  // namespace
