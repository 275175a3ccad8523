// The relay's client role against our own listener, which runs on a thread
// of its own as another PC's manager would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "net_test_support.h"
#include "shared/packet_buffer.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using namespace nettest;

// The other PC: listens, accepts one client, completes the handshake, then
// answers every block with its bytes reversed until the link ends.
class OtherPc {
 public:
  // Returns only once the listener has bound its port or failed, so port is final when the test
  // reads it. Zero means that listening failed.
  OtherPc() {
    std::promise<uint16_t> bound;
    port_ = bound.get_future();
    thread_ = std::thread([this, b = std::move(bound)]() mutable { Run(b); });
    port = port_.get();
  }
  ~OtherPc() {
    // The flag ends only the wait for a client. A running session ends when its link does, so the
    // client is declared after this object in the tests and is destroyed first.
    stop_ = true;
    thread_.join();
  }
  uint16_t port = 0;
  // Stays -1 until EstablishConnection has returned, so a test can tell a pending handshake from a
  // finished one.
  std::atomic<int32_t> handshake{-1};
  std::atomic<uint32_t> attributes{0};
  std::atomic<bool> stop_{false};

 private:
  void Run(std::promise<uint16_t>& bound) {
    CTransportTCP listener;
    // Port 0 lets the system pick a free port, which ListenPort then reports.
    listener.SetPortForTest(0);
    int32_t started = listener.StartListen();
    bound.set_value(started == 0 ? listener.ListenPort() : 0);
    if (started != 0) return;
    if (PumpUntil([&] { return stop_ || listener.PollConnection() == 0; }) && !stop_) {
      int32_t result = listener.EstablishConnection();
      // Stored before handshake, because tests wait for handshake to change and then read the
      // attributes.
      attributes = listener.GetAttributes();
      handshake = result;
      while (handshake == 0) {
        uint16_t id;
        void* data;
        uint32_t length;
        if (listener.RecvDataBlock(&id, &data, &length) != 0) break;
        // The bytes are copied out so that the receive buffer can go back before the reply is
        // sent.
        Bytes reply(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        std::reverse(reply.begin(), reply.end());
        TransReturnRcvBuf(data);
        listener.SendDataBlock(id, reply.data(), static_cast<uint32_t>(reply.size()));
      }
    }
    listener.Disconnect();
    listener.StopListen();
    DrainMessageQueue();
  }
  std::future<uint16_t> port_;
  std::thread thread_;
};

class ClientRole : public testing::Test {
 protected:
  ClientRole() { linkserv::vnrp::SetPortForTest(0); }
  HostInfoType Host(const char* name, const char* address) {
    HostInfoType host{};
    std::strcpy(host.hostName, name);
    std::strcpy(host.address, address);
    return host;
  }
  testsupport::TempHome home;
};

TEST_F(ClientRole, HandshakeAndCommandsWithOurListener) {
  OtherPc pc;
  ASSERT_NE(pc.port, 0);
  CTransportTCP client;
  client.SetPortForTest(pc.port);
  HostInfoType host = Host("!!", "127.0.0.1");
  // The first argument 1 sets the cradle flag in the wakeup message, which the listener turns into
  // TRANS_ATTR_CRADLE. The name service test passes 0 and expects only the remote attribute.
  ASSERT_EQ(client.ConnectToHost(1, &host), 0);
  // The client can finish before the other thread has stored its result, so the checks wait for
  // it.
  ASSERT_TRUE(PumpUntil([&] { return pc.handshake != -1; }));
  EXPECT_EQ(pc.handshake, 0);
  EXPECT_EQ(pc.attributes, TRANS_ATTR_REMOTE | TRANS_ATTR_CRADLE);
  EXPECT_EQ(client.m_bClient, 1);

  Bytes request = {1, 2, 3, 4};
  void* reply = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(client.SendCommand(request.data(), 4, &reply, &length), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(reply), static_cast<uint8_t*>(reply) + length),
            (Bytes{4, 3, 2, 1}));
  TransReturnRcvBuf(reply);
  EXPECT_EQ(client.Disconnect(), 0);
  // Disconnecting twice is allowed and succeeds both times.
  EXPECT_EQ(client.Disconnect(), 0);
}

TEST_F(ClientRole, NameFoundByNameServiceWhenNoAddressIsRecorded) {
  FakeLookup lookup;
  lookup.entries.push_back({"primary-pc", {"primary-pc", {}, {Loopback()}}});
  OtherPc pc;
  CTransportTCP client;
  client.SetPortForTest(pc.port);
  HostInfoType host = Host("primary-pc", "");
  ASSERT_EQ(client.ConnectToHost(0, &host), 0);
  // The address that was looked up is written back into the caller's host record.
  EXPECT_STREQ(host.address, "127.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return pc.handshake != -1; }));
  EXPECT_EQ(pc.attributes, TRANS_ATTR_REMOTE);
}

TEST_F(ClientRole, HostsThatCannotBeReachedFail) {
  FakeLookup lookup;  // knows no names
  // Binds a port and frees it again, which gives a number that nobody listens on.
  Fd closedPort = TcpListener();
  uint16_t nobody = PortOf(closedPort.get());
  closedPort.Reset();
  struct Case {
    const char* name;
    const char* address;
    int32_t result;
    const char* text;
  };
  // The first four give no usable address and fail with no error text. The last has one but is
  // refused, and the text carries the Winsock number 10061 for that.
  const Case cases[] = {
      {"!!", "", TRANS_ERR_BAD_STATE, ""},
      {"!!", "not.an.address", TRANS_ERR_BAD_STATE, ""},
      {"", "", TRANS_ERR_BAD_STATE, ""},
      {"unknown-pc", "", TRANS_ERR_BAD_STATE, ""},
      {"!!", "127.0.0.1", TRANS_ERR_LINK, "Socket error: 10061"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.address);
    CTransportTCP client;
    client.SetPortForTest(nobody);
    HostInfoType host = Host(c.name, c.address);
    EXPECT_EQ(client.ConnectToHost(0, &host), c.result);
    EXPECT_STREQ(client.GetLastErrorString(), c.text);
    // Whichever step fails, both sockets must be closed again and the transport marked as not
    // connected.
    EXPECT_EQ(client.m_dataSocket, -1);
    EXPECT_EQ(client.m_sideSocket, -1);
    EXPECT_EQ(client.m_bNotConnected, 1);
  }
}

}  // namespace
