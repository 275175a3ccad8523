// The handshake in both roles against a peer that speaks bytes built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handbuilt_blocks.h"
#include "listener_fixture.h"
#include "log_lines.h"
#include "transport/linkserv.h"

namespace {

using namespace nettest;

// Runs the TCP handshake between the transport code and a peer played by a script thread on a raw
// socket, and compares whole messages with byte strings built by hand. In the listener tests the
// main thread accepts and calls EstablishConnection while the script plays the client; the client
// tests swap the roles around ConnectToHost. The script has to run beside the call because the two
// sides wait for each other's messages. It stores what it reads in locals of the test, which the
// main thread looks at after join. Replies carry the id of the message they answer, and the
// listener numbers its messages from 3.
class ListenerGolden : public ListenerTest {
 protected:
  ScopedTimings timings{100};  // a lost step fails in seconds, not minutes
};

TEST_F(ListenerGolden, CradleHandshakeByteForByte) {
  LogLines log;
  Fd peer = TcpConnect(port);
  sockaddr_in peerSide{};
  Fd side = LoopbackUdp(&peerSide);
  ASSERT_TRUE(AcceptOne());
  Bytes prefs, complete;
  std::thread script([&] {
    SendAll(peer.get(), kCradleWakeup);
    // 56 bytes are the 6-byte block header, the 8-byte message head, the 6-byte argument header
    // and an argument of 36.
    prefs = ReadN(peer.get(), 56);
    SendAll(peer.get(), ClientPreferencesReply(3, peerSide));
    // 52 bytes, as the argument of the complete message is 32 long: 6 + 8 + 6 + 32.
    complete = ReadN(peer.get(), 52);
    SendAll(peer.get(), PlainReply(4, 0x93, 0));
  });
  int32_t result = listener.EstablishConnection();
  script.join();

  EXPECT_EQ(result, 0);
  EXPECT_EQ(listener.m_ownSideAddr.sin_addr.s_addr, Loopback());
  // The side port is not known beforehand, so the expected bytes are built from the address the
  // listener holds after the handshake.
  EXPECT_EQ(prefs, ListenerPreferences(3, listener.m_ownSideAddr));
  EXPECT_EQ(complete, ListenerComplete(4));
  // The cradle attribute comes from the 0x80 byte in the wakeup's argument.
  EXPECT_EQ(listener.GetAttributes(), TRANS_ATTR_REMOTE | TRANS_ATTR_CRADLE);
  EXPECT_EQ(listener.m_ulWakeupVersion, 1u);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Establishing a TCP Connection to the handheld \n",
                                                 "Waiting for wakeup message \n",
                                                 "Wakeup received: version 1 \n"}));
  // The side socket now talks to the peer's side address.
  listener.KeepAlive();
  EXPECT_EQ(ReadDatagram(side.get()), kAlive);
}

// A data block around a message cut or shaped by hand.
Bytes Block(uint8_t id, const Bytes& body) {
  // The length goes into the last of its four bytes alone, so a body may hold at most 255 bytes. A
  // body of {0x90} gives 01 id 00 00 00 01 90.
  return Concat({{0x01, id, 0, 0, 0, static_cast<uint8_t>(body.size())}, body});
}

// A handshake the listener gives up: the peer's wakeup, and its answer to the
// preferences message when the wakeup passes; the listener aborts and closes.
struct ListenerFault {
  const char* name;
  Bytes wakeup;
  Bytes preferencesReply;  // empty: the wakeup fails
  // What EstablishConnection must return: a TRANS_ERR code, or the error number of the step that
  // failed.
  int32_t result;
};

void PrintTo(const ListenerFault& c, std::ostream* os) {
  *os << c.name;
}

class ListenerFaults : public ListenerGolden, public testing::WithParamInterface<ListenerFault> {};

TEST_P(ListenerFaults, AbortedWithTheStepsResult) {
  const ListenerFault& c = GetParam();
  Fd peer = TcpConnect(port);
  ASSERT_TRUE(AcceptOne());
  // The abort takes the next free id. A refused wakeup leaves 3 unused; otherwise the preferences
  // message has taken 3 and the abort gets 4.
  uint8_t abortId = c.preferencesReply.empty() ? 3 : 4;
  Bytes abort;
  bool closed = false;
  std::thread script([&] {
    SendAll(peer.get(), c.wakeup);
    if (!c.preferencesReply.empty()) {
      // The preferences must be drained first, or their bytes would be read as the start of the
      // abort.
      ReadN(peer.get(), 56);
      SendAll(peer.get(), c.preferencesReply);
    }
    // The abort is 26 bytes: a 6-byte block header and a body of 0x14 = 20.
    abort = ReadN(peer.get(), 26);
    // The abort is answered like other messages, with its command and the reply bit: 0x11 | 0x80 =
    // 0x91.
    SendAll(peer.get(), PlainReply(abortId, 0x91, 0));
    closed = PeerCloses(peer.get());
  });
  int32_t result = listener.EstablishConnection();
  script.join();
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(abort, ListenerAbort(abortId));
  EXPECT_TRUE(closed);
  // After a failed handshake neither the data socket nor the side socket may stay open in the
  // listener.
  EXPECT_EQ(listener.m_dataSocket, -1);
  EXPECT_EQ(listener.m_sideSocket, -1);
}

// The head of a sound wakeup: command 0x90 and one argument. The rows append an argument header
// and data, so the argument alone is at fault.
const Bytes kWakeupHead = {0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The first byte is judged before the size: {0x90} alone lacks its argument and gives 4, while
// {0x91} is another command and gives TRANS_ERR_BAD_STATE. In WakeupArgumentCutShort the argument
// header announces 8 bytes but 4 follow. For the preferences reply the error in bytes 2 and 3 goes
// before the missing argument: 92 01 00 02 gives 2, and 92 00 00 00 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Listener, ListenerFaults,
    testing::Values(
        // The wakeup's argument must be 8 bytes, whatever keeps it from being so.
        ListenerFault{
            "WakeupArgumentOf6",
            Block(0xFF, Concat({kWakeupHead, {0x00, 0x20, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0}})),
            {},
            4},
        ListenerFault{"WakeupCommandAlone", Block(0xFF, {0x90}), {}, 4},
        ListenerFault{"WakeupCutInTheHead", Block(0xFF, {0x90, 0x01, 0x00, 0x00, 0x00}), {}, 4},
        ListenerFault{"WakeupWithoutArguments",
                      Block(0xFF, {0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
                      {},
                      4},
        ListenerFault{"WakeupArgumentCutShort",
                      Block(0xFF, Concat({kWakeupHead, {0x00, 0x20, 0, 0, 0, 8, 0, 0, 0, 1}})),
                      {},
                      4},
        ListenerFault{
            "WakeupArgumentOfAnotherId",
            Block(0xFF, Concat({kWakeupHead, {0x00, 0x21, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0}})),
            {},
            4},
        ListenerFault{"ShortBlockOfAnotherCommand", Block(0xFF, {0x91}), {}, TRANS_ERR_BAD_STATE},
        // A preferences reply must hold its error; then its argument must be 36 bytes.
        ListenerFault{"PreferencesReplyCommandAlone", kCradleWakeup, Block(3, {0x92}),
                      TRANS_ERR_BAD_STATE},
        ListenerFault{"PreferencesReplyWithoutArgument", kCradleWakeup,
                      Block(3, {0x92, 0x00, 0x00, 0x00}), 4},
        ListenerFault{"PreferencesReplyCutAfterItsError", kCradleWakeup,
                      Block(3, {0x92, 0x01, 0x00, 0x02}), 2}),
    [](const testing::TestParamInfo<ListenerFault>& info) { return info.param.name; });

// Fixture for the client role: the test owns the listening socket, and the client is pointed at
// its port instead of the usual one.
class ClientGolden : public testing::Test {
 protected:
  // The body runs after the members are initialised, so rawListener already has the port that is
  // read here.
  ClientGolden() {
    SetHost("!!", "127.0.0.1");
    client.SetPortForTest(PortOf(rawListener.get()));
  }
  void SetHost(const char* name, const char* address) {
    // Clearing the whole struct first leaves no field over from an earlier host.
    host = HostInfoType{};
    std::strcpy(host.hostName, name);
    std::strcpy(host.address, address);
  }

  // Members are built in this order and destroyed in reverse, so the temporary home exists before
  // the client and outlasts it.
  testsupport::TempHome home;
  ScopedTimings timings{100};
  Fd rawListener = TcpListener();
  CTransportTCP client;
  HostInfoType host{};
};

TEST_F(ClientGolden, CradleHandshakeByteForByte) {
  LogLines log;
  sockaddr_in peerSide{};
  Fd side = LoopbackUdp(&peerSide);
  Bytes wakeup, prefsReply, completeReply;
  std::thread script([&] {
    Fd peer = Accept(rawListener.get());
    // 28 bytes are the block header and the 0x16 = 22 bytes it announces.
    wakeup = ReadN(peer.get(), 28);
    // The preferences carry the address of the test's own UDP socket, which is how the client's
    // alive datagram later arrives at side.
    SendAll(peer.get(), ListenerPreferences(3, peerSide));
    prefsReply = ReadN(peer.get(), 56);
    // Block size 0x1000, A 30, B 0 (a zero value is not taken).
    SendAll(peer.get(), ListenerComplete(4, {0x00, 0x00, 0x10, 0x00, 0x00, 0x1E, 0x00, 0x00}));
    completeReply = ReadN(peer.get(), 14);
    // Keeps the peer socket open until the client disconnects; a script that ended here would
    // close it under the client.
    PeerCloses(peer.get());
  });
  int32_t result = client.ConnectToHost(1, &host);
  ASSERT_EQ(result, 0);
  client.KeepAlive();
  Bytes alive = ReadDatagram(side.get());
  client.Disconnect();
  script.join();

  EXPECT_EQ(wakeup, kCradleWakeup);
  EXPECT_EQ(prefsReply, ClientPreferencesReply(3, client.m_ownSideAddr));
  EXPECT_EQ(completeReply, PlainReply(4, 0x93, 0));
  EXPECT_EQ(alive, kAlive);
  // Read big-endian from the complete message: 00 00 10 00 is 0x1000 and 00 1E is 30. B arrived as
  // 0 and so stays at 60.
  EXPECT_EQ(client.MaxBlockSize(), 0x1000u);
  EXPECT_EQ(client.m_usValueA, 30);
  EXPECT_EQ(client.m_usValueB, 60);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "Verifying host !! 127.0.0.1  \n", "Contacting host !! 127.0.0.1  \n",
                "Connected to Host, initiating handshake \n", "Sending wakeup message \n",
                "Exchanging handshake preferences \n", "Handshake complete \n"}));
}

// What the client answers to each message of a listener, and how it ends.
struct Exchange {
  // One message to the client and the exact reply it must give before the next one is sent.
  Bytes fromListener;
  Bytes expectedReply;
};
struct ClientCase {
  const char* name;
  std::vector<Exchange> exchanges;
  int32_t result;
};

// Builds a listener message with one argument 0x20 of any content, so its size can be wrong while
// the lengths agree. Message(5, 0x15, {1, 2}) has a body of 8 + 6 + 2 = 16 bytes and is 22 bytes
// long in all. The two length fields are filled in one byte, so the argument may hold up to 241
// bytes.
Bytes Message(uint8_t id, uint8_t command, const Bytes& arg) {
  Bytes head = {command, 0x01, 0,    0, 0, 0, 0,
                0,       0x00, 0x20, 0, 0, 0, static_cast<uint8_t>(arg.size())};
  Bytes body = Concat({head, arg});
  return Concat({{0x01, id, 0, 0, 0, static_cast<uint8_t>(body.size())}, body});
}

class ClientReplies : public ClientGolden, public testing::WithParamInterface<ClientCase> {};

TEST_P(ClientReplies, AnswersEachMessageAndEndsAsTheListenerSays) {
  const ClientCase& c = GetParam();
  std::vector<Bytes> replies;
  bool closed = false;
  std::thread script([&] {
    Fd peer = Accept(rawListener.get());
    // The wakeup is read and dropped here; its bytes are checked in the test above.
    ReadN(peer.get(), 28);
    for (const Exchange& e : c.exchanges) {
      SendAll(peer.get(), e.fromListener);
      replies.push_back(ReadN(peer.get(), e.expectedReply.size()));
    }
    closed = PeerCloses(peer.get());
  });
  int32_t result = client.ConnectToHost(0, &host);
  // After a successful handshake the script still waits for the close, so Disconnect must come
  // before join. A failed ConnectToHost has to close the socket by itself.
  if (result == 0) client.Disconnect();
  script.join();
  EXPECT_EQ(result, c.result);
  // Equal sizes are asserted first because the loop indexes both vectors.
  ASSERT_EQ(replies.size(), c.exchanges.size());
  for (size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i], c.exchanges[i].expectedReply);
  EXPECT_TRUE(closed);
  EXPECT_EQ(client.m_dataSocket, -1);
}

// Six bytes, the size the client accepts for an abort; with four it answers error 4.
const Bytes kAbortArg = {0x01, 0x00, 0, 0, 0, 0};

// A reply repeats the command with 0x80 set; its error is 2 for an unknown command and 4 for a
// short argument. Neither an unknown command nor short preferences end the handshake, and the
// client goes on to the next message. An abort ends it even when its argument is refused, as in
// AbortWithShortArgument. A refused complete message ends it with TRANS_ERR_BAD_STATE.
INSTANTIATE_TEST_SUITE_P(
    Client, ClientReplies,
    testing::Values(ClientCase{"UnknownThenAbort",
                               {{Message(5, 0x15, {1, 2}), PlainReply(5, 0x95, 2)},
                                {Message(6, 0x11, kAbortArg), PlainReply(6, 0x91, 0)}},
                               TRANS_ERR_HANDSHAKE_ABORTED},
                    ClientCase{"AbortWithShortArgument",
                               {{Message(3, 0x11, {1, 0, 0, 0}), PlainReply(3, 0x91, 4)}},
                               TRANS_ERR_HANDSHAKE_ABORTED},
                    ClientCase{"PreferencesWithShortArgumentThenComplete",
                               {{Message(3, 0x12, Bytes(30, 0)), PlainReply(3, 0x92, 4)},
                                {ListenerComplete(4), PlainReply(4, 0x93, 0)}},
                               0},
                    // A complete message the client refuses is no connection.
                    ClientCase{"CompleteWithShortArgumentFails",
                               {{Message(4, 0x13, Bytes(30, 0)), PlainReply(4, 0x93, 4)}},
                               TRANS_ERR_BAD_STATE},
                    // Blocks shorter than a message head are dispatched by
                    // their first byte all the same: they lack the argument.
                    ClientCase{"TruncatedAbort",
                               {{{0x01, 5, 0, 0, 0, 3, 0x11, 0x01, 0x00}, PlainReply(5, 0x91, 4)}},
                               TRANS_ERR_HANDSHAKE_ABORTED},
                    ClientCase{"TruncatedPreferencesThenComplete",
                               {{{0x01, 5, 0, 0, 0, 2, 0x12, 0x01}, PlainReply(5, 0x92, 4)},
                                {ListenerComplete(6), PlainReply(6, 0x93, 0)}},
                               0},
                    ClientCase{"TruncatedCompleteFails",
                               {{{0x01, 4, 0, 0, 0, 1, 0x13}, PlainReply(4, 0x93, 4)}},
                               TRANS_ERR_BAD_STATE},
                    ClientCase{"TruncatedUnknownThenAbort",
                               {{{0x01, 5, 0, 0, 0, 1, 0x15}, PlainReply(5, 0x95, 2)},
                                {Message(6, 0x11, kAbortArg), PlainReply(6, 0x91, 0)}},
                               TRANS_ERR_HANDSHAKE_ABORTED}),
    [](const testing::TestParamInfo<ClientCase>& info) { return info.param.name; });

}  // namespace
