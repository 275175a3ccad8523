// Blocks on an accepted connection, from a peer that writes bytes by hand.
#include <gtest/gtest.h>

#include <poll.h>
#include <time.h>

#include <cstring>
#include <thread>

#include "handbuilt_blocks.h"
#include "listener_fixture.h"
#include "shared/packet_buffer.h"
#include "transport/linkserv.h"
#include "transport/tcp/read_ahead.h"

namespace {

using namespace nettest;

// Gives each test an accepted connection with no handshake run on it, so transaction ids start
// fresh and the first bytes on the wire are the test's own.
class Blocks : public ListenerTest {
 protected:
  void SetUp() override {
    ListenerTest::SetUp();
    peer = TcpConnect(port);
    ASSERT_TRUE(AcceptOne());
  }
  ScopedTimings timings{20};  // a step lasts 1.2 s
  Fd peer;
};

// One byte stream and what a single receive must make of it. id and data are compared only when
// result is 0; cancelPending is checked in each case.
struct RecvCase {
  const char* name;
  Bytes fromPeer;
  int32_t result;
  uint16_t id;
  Bytes data;
  int cancelPending;
};

class ReceivedBlocks : public Blocks, public testing::WithParamInterface<RecvCase> {};

TEST_P(ReceivedBlocks, ResultIdAndData) {
  const RecvCase& c = GetParam();
  ASSERT_TRUE(SendAll(peer.get(), c.fromPeer));
  // Ends the stream after the case's bytes, so a receive that wants more sees the end at once
  // instead of waiting out its step.
  shutdown(peer.get(), SHUT_WR);
  // The three presets are values that no case expects, so the checks below prove that
  // RecvDataBlock wrote its outputs, on failure too.
  uint16_t id = 0xABCD;
  void* data = reinterpret_cast<void*>(1);
  uint32_t length = 99;
  EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), c.result);
  EXPECT_EQ(listener.IsCancelPending(), c.cancelPending);
  if (c.result == 0) {
    EXPECT_EQ(id, c.id);
    ASSERT_EQ(length, c.data.size());
    if (c.data.empty()) {
      EXPECT_EQ(data, nullptr);
    } else {
      EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length), c.data);
    }
    // For an empty block this passes null, so the release call has to accept it.
    TransReturnRcvBuf(data);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
  }
  if (c.result == TRANS_ERR_LINK) {
    // The link is gone: the next receive fails at once.
    EXPECT_EQ(listener.m_bNotConnected, 1);
    EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), TRANS_ERR_LINK);
  }
}

// A whole data block with id 5 and one byte. Placed behind a block that must be skipped, it
// arrives intact only if exactly that block's bytes were consumed.
const Bytes kSmall = {0x01, 0x05, 0x00, 0x00, 0x00, 0x01, 0x42};

// The first byte holds the kind in its low 4 bits and the control flag 0x20. Cancel and abort
// count only with the flag: 0x22 sets the pending cancel and 0x28 ends the receive, while 0x02 and
// 0x08 are passed over. Disconnect, 0x04, works without it. An empty data block reports id 0 even
// though its header says 9.
INSTANTIATE_TEST_SUITE_P(
    Listener, ReceivedBlocks,
    testing::Values(
        RecvCase{"Data",
                 {0x01, 0x07, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC},
                 0,
                 7,
                 {0xAA, 0xBB, 0xCC},
                 0},
        RecvCase{
            "EmptyDataHasIdZeroAndNoBuffer", {0x01, 0x09, 0x00, 0x00, 0x00, 0x00}, 0, 0, {}, 0},
        RecvCase{"CancelThenData", Concat({{0x22, 0, 0, 0, 0, 0}, kSmall}), 0, 5, {0x42}, 1},
        RecvCase{
            "CancelWithoutControlFlag", Concat({{0x02, 0, 0, 0, 0, 0}, kSmall}), 0, 5, {0x42}, 0},
        RecvCase{"UnknownKindIsSkipped", Concat({{0x07, 0, 0, 0, 0, 0}, kSmall}), 0, 5, {0x42}, 0},
        RecvCase{"AbortWithoutControlIsSkipped",
                 Concat({{0x08, 5, 0, 0, 0, 0}, kSmall}),
                 0,
                 5,
                 {0x42},
                 0},
        RecvCase{"AbortBlock", {0x28, 0x05, 0, 0, 0, 0}, TRANS_ERR_PEER_ABORT, 0, {}, 0},
        RecvCase{"DisconnectBlock", {0x04, 0, 0, 0, 0, 0}, TRANS_ERR_LINK, 0, {}, 0},
        RecvCase{"ShortHeader", {0x01, 0x02, 0x00}, TRANS_ERR_LINK, 0, {}, 0},
        RecvCase{"CutBody", {0x01, 0x02, 0, 0, 0, 0x10, 0xAA}, TRANS_ERR_LINK, 0, {}, 0},
        RecvCase{"OversizedBlockIsRefused",
                 {0x01, 0x02, 0x7F, 0xFF, 0xFF, 0xF0},
                 TRANS_ERR_LINK,
                 0,
                 {},
                 0},
        RecvCase{"PeerClosed", {}, TRANS_ERR_LINK, 0, {}, 0}),
    [](const testing::TestParamInfo<RecvCase>& info) { return info.param.name; });

TEST_F(Blocks, OversizedBlockSaysWhy) {
  // The length 0x00100001 is 1048577, one more than kMaxBlockLength. No body follows, so the
  // refusal has to come from the header alone.
  ASSERT_TRUE(SendAll(peer.get(), {0x01, 0x02, 0x00, 0x10, 0x00, 0x01}));
  uint16_t id;
  void* data;
  uint32_t length;
  EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), TRANS_ERR_LINK);
  EXPECT_STREQ(listener.GetLastErrorString(),
               "The peer announced a block of 1048577 bytes, more than the 1048576 bytes allowed");
}

TEST_F(Blocks, LargestAllowedBlockArrives) {
  Bytes body(1u << 20, 0x5A);
  // A megabyte can exceed what the socket buffers hold, so the send may block until the receive
  // below drains it. On one thread that would hang.
  std::thread writer([&] {
    SendAll(peer.get(), {0x01, 0x02, 0x00, 0x10, 0x00, 0x00});
    SendAll(peer.get(), body);
  });
  uint16_t id;
  void* data;
  uint32_t length;
  EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), 0);
  writer.join();
  EXPECT_EQ(length, body.size());
  EXPECT_EQ(PacketHead(data)->owner, nullptr);  // larger than the cache: its own buffer
  TransReturnRcvBuf(data);
}

// Bytes of a data block: kind 1, the id, the big-endian length, the data.
Bytes DataBlockBytes(uint8_t id, const Bytes& data) {
  uint32_t n = static_cast<uint32_t>(data.size());
  Bytes header = {0x01,
                  id,
                  static_cast<uint8_t>(n >> 24),
                  static_cast<uint8_t>(n >> 16),
                  static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n)};
  return Concat({header, data});
}

// The step of 7 is odd, so the bytes run through all 256 values before repeating, and a lost or
// doubled byte shifts everything after it. The seed tells bodies apart: seed 1 gives 1, 8, 15.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// Blocks written back to back in one go, sized so that headers and bodies
// straddle the end of what one read of the transport takes in.
TEST_F(Blocks, BackToBackBlocksComeApartWhole) {
  const size_t inOneRead = linkserv::tcp::ReadAhead::kCapacity;
  // With C for the capacity, the first block takes 6 + C - 9 = C - 3 bytes, so a full read ends 3
  // bytes into the second header. The fourth block is exactly C bytes long, and the last is C + 6,
  // more than one read can hold.
  const std::vector<Bytes> bodies = {
      Pattern(inOneRead - 6 - 3, 1), Pattern(1, 2), Pattern(20000, 3),
      Pattern(inOneRead - 6, 4),     Pattern(2, 5), Pattern(inOneRead, 6)};
  Bytes stream;
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Ids run from 1 to 6 in stream order, which the receive loop checks as i + 1.
    stream = Concat({stream, DataBlockBytes(static_cast<uint8_t>(i + 1), bodies[i])});
  }
  std::thread writer([&] { SendAll(peer.get(), stream); });
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    uint16_t id = 0;
    void* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(listener.RecvDataBlock(&id, &data, &length), 0);
    EXPECT_EQ(id, i + 1);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length), bodies[i]);
    TransReturnRcvBuf(data);
  }
  writer.join();
}

TEST_F(Blocks, ANewConnectionGetsNothingOfTheOldOnesBytes) {
  // A block and the start of the next arrive together; the link ends after the first.
  ASSERT_TRUE(SendAll(peer.get(), Concat({kSmall, {0x01, 0x06, 0x00, 0x00, 0x00, 0x02, 0xEE}})));
  uint16_t id = 0;
  void* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(listener.RecvDataBlock(&id, &data, &length), 0);
  EXPECT_EQ(id, 5);
  TransReturnRcvBuf(data);
  listener.Disconnect();

  // The new connection reuses the same listener object, so whatever its read-ahead kept would show
  // up here.
  Fd next = TcpConnect(port);
  ASSERT_TRUE(AcceptOne());
  ASSERT_TRUE(SendAll(next.get(), {0x01, 0x09, 0x00, 0x00, 0x00, 0x01, 0x77}));
  ASSERT_EQ(listener.RecvDataBlock(&id, &data, &length), 0);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length), Bytes{0x77});
  TransReturnRcvBuf(data);
}

// The peer stays connected and silent, so only the time limit can end this wait. Running out of
// time counts as losing the link, not as a result to retry on the same connection.
TEST_F(Blocks, NothingArrivingEndsTheReceiveAfterItsStep) {
  uint16_t id;
  void* data;
  uint32_t length;
  EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), TRANS_ERR_LINK);
  EXPECT_EQ(listener.m_bNotConnected, 1);
}

TEST_F(Blocks, SentBlocksCarryTheHeader) {
  Bytes big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  // The header has one byte for the id, so of 0x0133 only 0x33 is sent. The length 5000 appears as
  // 00 00 13 88.
  ASSERT_EQ(listener.SendDataBlock(0x0133, big.data(), static_cast<uint32_t>(big.size())), 0);
  EXPECT_EQ(ReadN(peer.get(), 6 + big.size()), Concat({{0x01, 0x33, 0x00, 0x00, 0x13, 0x88}, big}));

  // Null data is valid with length 0 and yields a bare header.
  ASSERT_EQ(listener.SendDataBlock(9, nullptr, 0), 0);
  EXPECT_EQ(ReadN(peer.get(), 6), (Bytes{0x01, 0x09, 0, 0, 0, 0}));

  ASSERT_EQ(listener.ForwardCancelRequest(), 0);
  // 0x22 is the cancel kind 2 with the control flag 0x20, the form that the receiving side counts
  // as a cancel.
  EXPECT_EQ(ReadN(peer.get(), 6), (Bytes{0x22, 0x00, 0, 0, 0, 0}));
}

TEST_F(Blocks, CommandRoundTripAndAReplyWithAnotherId) {
  // A fresh transport's first command has id 2, the next 3.
  std::thread peerSide([&] {
    // Eight bytes are the 6-byte header and the 2-byte command, so request[1] is the transaction
    // id to answer with.
    Bytes request = ReadN(peer.get(), 8);
    SendAll(peer.get(), {0x01, request[1], 0, 0, 0, 3, 0xC1, 0xC2, 0xC3});
    request = ReadN(peer.get(), 8);
    // Answers id 3 with id 4, which SendCommand must refuse.
    SendAll(peer.get(), {0x01, static_cast<uint8_t>(request[1] + 1), 0, 0, 0, 1, 0xEE});
  });
  Bytes request = {0x10, 0x20};
  void* reply = nullptr;
  uint32_t replyLength = 0;
  ASSERT_EQ(listener.SendCommand(request.data(), 2, &reply, &replyLength), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(reply), static_cast<uint8_t*>(reply) + replyLength),
            (Bytes{0xC1, 0xC2, 0xC3}));
  TransReturnRcvBuf(reply);

  // reply still holds the pointer from the first command, so the null check below shows that a
  // failed command clears its outputs.
  EXPECT_EQ(listener.SendCommand(request.data(), 2, &reply, &replyLength), TRANS_ERR_BAD_STATE);
  peerSide.join();
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(replyLength, 0u);
  EXPECT_EQ(listener.m_pFreeCache, listener.m_pRecvCache);  // the stray reply was given back
  EXPECT_EQ(listener.m_bLastTransId, 3);
}

TEST_F(Blocks, ListenerWithoutABufferDropsTheBlock) {
  // Makes one buffer request fail. The listener reports that to its caller and leaves the
  // connection usable, whereas a client keeps waiting, as the ClientBlocks test shows.
  listener.FailReceiveBuffersForTest(1);
  ASSERT_TRUE(SendAll(peer.get(), Concat({{0x01, 0x04, 0, 0, 0, 0x03, 1, 2, 3}, kSmall})));
  uint16_t id;
  void* data;
  uint32_t length;
  EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), TRANS_ERR_NO_BUFFER);
  EXPECT_FALSE(Readable(peer.get(), 0));  // a listener sends no abort block
  // The dropped block's bytes are gone; the next block is whole.
  EXPECT_EQ(listener.RecvDataBlock(&id, &data, &length), 0);
  EXPECT_EQ(id, 5);
  TransReturnRcvBuf(data);
}

// A client, connected to a peer that ran the handshake by hand.
class ClientBlocks : public testing::Test {
 protected:
  // Plays the listener's part byte by byte. The reads match whole messages: wakeup 6 + 14 + 8 =
  // 28, preferences reply 6 + 14 + 36 = 56, and the plain reply to complete 6 + 8 = 14. Reading
  // exactly that much leaves nothing over for a test's own reads.
  void SetUp() override {
    client.SetPortForTest(PortOf(rawListener.get()));
    std::strcpy(host.hostName, "!!");
    std::strcpy(host.address, "127.0.0.1");
    sockaddr_in side{};
    peerSide = LoopbackUdp(&side);
    // ConnectToHost returns only when the handshake is over, so the other side needs its own
    // thread.
    std::thread script([&] {
      peer = Accept(rawListener.get());
      ReadN(peer.get(), 28);
      SendAll(peer.get(), ListenerPreferences(3, side));
      ReadN(peer.get(), 56);
      SendAll(peer.get(), ListenerComplete(4));
      ReadN(peer.get(), 14);
    });
    int32_t result = client.ConnectToHost(0, &host);
    // Joined before the assertion, which may return early: destroying a thread that is still
    // joinable ends the program. The join also makes peer ready for use here.
    script.join();
    ASSERT_EQ(result, 0);
  }

  testsupport::TempHome home;
  ScopedTimings timings{100};
  Fd rawListener = TcpListener();
  Fd peer, peerSide;
  CTransportTCP client;
  HostInfoType host{};
};

TEST_F(ClientBlocks, WithoutABufferTheClientAbortsTheBlockAndWaitsOn) {
  client.FailReceiveBuffersForTest(1);
  ASSERT_TRUE(SendAll(peer.get(), Concat({{0x01, 0x09, 0, 0, 0, 0x03, 1, 2, 3}, kSmall})));
  uint16_t id;
  void* data;
  uint32_t length;
  // The block with id 9 can't be stored, so the client tells the peer to abort it and returns the
  // next one. The caller sees success with id 5.
  EXPECT_EQ(client.RecvDataBlock(&id, &data, &length), 0);
  EXPECT_EQ(id, 5);
  TransReturnRcvBuf(data);
  // 0x28 is abort, 8, with the control flag, and carries the id of the dropped block.
  EXPECT_EQ(ReadN(peer.get(), 6), (Bytes{0x28, 0x09, 0, 0, 0, 0}));
}

TEST_F(ClientBlocks, AnAbortBlockDoesNotEndTheClientsWait) {
  // The same kind of block makes a listener's receive return TRANS_ERR_PEER_ABORT; a client passes
  // over it.
  ASSERT_TRUE(SendAll(peer.get(), Concat({{0x28, 0x03, 0, 0, 0, 0}, kSmall})));
  uint16_t id;
  void* data;
  uint32_t length;
  EXPECT_EQ(client.RecvDataBlock(&id, &data, &length), 0);
  EXPECT_EQ(id, 5);
  TransReturnRcvBuf(data);
}

// A side socket whose peer has gone holds an error (port unreachable) that
// poll() reports until it is read: the wait must read it, not spin on it.
TEST_F(ClientBlocks, AnErrorOnTheSideSocketDoesNotSpinTheWait) {
  peerSide.Reset();
  client.KeepAlive();  // answered by port unreachable
  pollfd p{client.m_sideSocket, POLLIN, 0};
  // Waits until the error has reached the socket, so the receive below starts with it pending.
  // poll() reports POLLERR without being asked for it.
  ASSERT_EQ(poll(&p, 1, kPatienceMs), 1);
  ASSERT_NE(p.revents & POLLERR, 0);
  ScopedTimings shortSteps(20);  // a step of 1.2 s
  timespec before{}, after{};
  // Thread CPU time stands still while the thread sleeps in a wait. A loop spinning for the 1.2 s
  // step would use far more than the 0.3 s allowed.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  uint16_t id;
  void* data;
  uint32_t length;
  EXPECT_EQ(client.RecvDataBlock(&id, &data, &length), TRANS_ERR_LINK);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  double cpu = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
  EXPECT_LT(cpu, 0.3);
}

// A packet socket keeps the boundaries of each write: the header goes out
// with the first 1012 data bytes, the rest in one more write.
TEST(BlockWrites, HeaderAndFirst1012BytesThenTheRest) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  Fd far(pair[1]);
  CTransportTCP t;
  t.m_dataSocket = pair[0];  // closed by the transport
  // Collects the size of each write waiting at the far end and stops when none is left. The
  // 8192-byte buffer exceeds the largest record here; a packet socket would cut off a longer one.
  auto records = [&] {
    std::vector<size_t> sizes;
    Bytes record(8192);
    ssize_t n;
    while ((n = recv(far.get(), record.data(), record.size(), MSG_DONTWAIT)) > 0) {
      sizes.push_back(static_cast<size_t>(n));
    }
    return sizes;
  };
  Bytes big(5000, 0x11);
  ASSERT_EQ(t.SendDataBlock(1, big.data(), 5000), 0);
  // 6 + 1012 = 1018, then 5000 - 1012 = 3988.
  EXPECT_EQ(records(), (std::vector<size_t>{1018, 3988}));
  ASSERT_EQ(t.SendDataBlock(2, big.data(), 1012), 0);
  // At exactly 1012 bytes there is no second, empty write; one byte more brings a second write of
  // 1.
  EXPECT_EQ(records(), (std::vector<size_t>{1018}));
  ASSERT_EQ(t.SendDataBlock(3, big.data(), 1013), 0);
  EXPECT_EQ(records(), (std::vector<size_t>{1018, 1}));
  ASSERT_EQ(t.SendDataBlock(4, nullptr, 0), 0);
  EXPECT_EQ(records(), (std::vector<size_t>{6}));
}

}  // namespace
