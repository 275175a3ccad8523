// The network transport under a language library whose texts have a
// translator's slips (lang/slipped_texts.inc): every text is filled without
// reading an argument that is not there, and a text that cannot be filled
// gives way to the library's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handbuilt_blocks.h"
#include "listener_fixture.h"
#include "log_lines.h"
#include "transport/linkserv.h"
#include "transport/strings/lslang_ids.h"

namespace {

using namespace nettest;

// The binary runs with the plug-in folder of the slipped library; without it
// these tests would pass on the own table and prove nothing.
class SlippedTexts : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STREQ(linkserv::LoadText(IDS_TCP_SOCKET_ERROR), "Socket error: %s")
        << "the slipped language library is not loaded";
  }
  testsupport::TempHome home;
};

TEST_F(SlippedTexts, EachTextFilledOrReplacedByTheOwnOne) {
  using Args = std::vector<platform::FormatArg>;
  struct Case {
    uint32_t id;
    Args args;
    const char* expected;
  };
  const Case cases[] = {
      // A number given to %s prints its value.
      {IDS_TCP_SOCKET_ERROR, {10061}, "Socket error: 10061"},
      {IDS_VNRP_INIT_CALLBACK, {10048}, "VNRP error 10048\n"},
      // Positional texts take their arguments by number.
      {IDS_TCP_VERIFYING_HOST,
       {"pc", "10.0.0.5", "255.0.0.0"},
       "Checking 255.0.0.0 / 10.0.0.5 / pc \n"},
      // Flags, width, precision and lengths are honoured.
      {IDS_VNRP_INIT_ERROR, {"ab", 42, 300, "abcdef"}, "VNRP: ab      |   42|44|abc"},
      {IDS_VNRP_INIT_LOG, {5, 255, 65}, "VNRP error 5, 0xff, A \n"},
      // More conversions than arguments, unknown conversions, a '*' width and
      // a stray '%': the own text.
      {IDS_TCP_LISTEN_ERROR, {}, "Error starting TCP listen"},
      {IDS_TCP_NET_NOT_CONFIGURED,
       {10091},
       "Your network connection is not properly configured (socket error: 10091 )"},
      {IDS_VNRP_INIT_LOG, {10048}, "VNRP Initialization error 10048 \n"},
      {IDS_TCP_WAKEUP_RECEIVED, {1}, "Wakeup received: version 1 \n"},
      {IDS_TCP_CONNECTED_TO_HOST, {}, "Connected to Host, initiating handshake \n"},
      {IDS_TCP_CONTACTING_HOST, {"pc", "10.0.0.5", ""}, "Contacting host pc 10.0.0.5  \n"},
      {IDS_TCP_BLOCK_TOO_LARGE,
       {2000000, 1048576},
       "The peer announced a block of 2000000 bytes, more than the 1048576 bytes allowed"},
      {IDS_TCP_WAITING_WAKEUP, {}, "Waiting for wakeup message \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkserv::FormatText(c.id, c.args), c.expected) << c.id;
  }
}

TEST_F(SlippedTexts, RefusedConnectToHostReportsTheSocketError) {
  LogLines log;
  Fd closedPort = TcpListener();
  uint16_t nobody = PortOf(closedPort.get());
  closedPort.Reset();
  CTransportTCP client;
  client.SetPortForTest(nobody);
  HostInfoType host{};
  std::strcpy(host.hostName, "!!");
  std::strcpy(host.address, "127.0.0.1");
  EXPECT_EQ(client.ConnectToHost(0, &host), TRANS_ERR_LINK);
  EXPECT_STREQ(client.GetLastErrorString(), "Socket error: 10061");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Checking  / 127.0.0.1 / !! \n",
                                      "Contacting host !! 127.0.0.1  \n", "Socket error: 10061"}));
}

TEST_F(SlippedTexts, ListenFailuresGiveTheirTexts) {
  LogLines log;
  Fd taken = TcpListener();
  CTransportTCP listener;
  listener.SetPortForTest(PortOf(taken.get()));
  EXPECT_EQ(listener.StartListen(), TRANS_ERR_LINK);
  EXPECT_STREQ(listener.GetLastErrorString(), "Error starting TCP listen");

  Fd udpTaken = Udp();
  linkserv::vnrp::SetPortForTest(PortOf(udpTaken.get()));
  static std::vector<std::string> calls;
  listener.SetLogFunc([](const char* text, int) { calls.push_back(text); }, 0);
  listener.SetPortForTest(0);
  EXPECT_EQ(listener.StartListen(), 10048);
  EXPECT_EQ(calls, (std::vector<std::string>{"VNRP error 10048\n"}));
  EXPECT_STREQ(listener.GetLastErrorString(), "Error Initializing VNRP");
  EXPECT_EQ(log.lines.back(), "VNRP Initialization error 10048 \n");
  listener.StopListen();
  DrainMessageQueue();
}

class SlippedListener : public ListenerTest {
 protected:
  ScopedTimings timings{100};
};

TEST_F(SlippedListener, HandshakeLinesUnderSlippedTexts) {
  ASSERT_STREQ(linkserv::LoadText(IDS_TCP_WAKEUP_RECEIVED), "Wakeup received: version %n \n");
  LogLines log;
  Fd peer = TcpConnect(port);
  sockaddr_in peerSide{};
  Fd side = LoopbackUdp(&peerSide);
  ASSERT_TRUE(AcceptOne());
  std::thread script([&] {
    SendAll(peer.get(), kCradleWakeup);
    ReadN(peer.get(), 56);
    SendAll(peer.get(), ClientPreferencesReply(3, peerSide));
    ReadN(peer.get(), 52);
    SendAll(peer.get(), PlainReply(4, 0x93, 0));
  });
  int32_t result = listener.EstablishConnection();
  script.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Establishing a TCP Connection to the handheld \n",
                                                 "Waiting for wakeup message \n",
                                                 "Wakeup received: version 1 \n"}));
}

}  // namespace
