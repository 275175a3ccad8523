// The transport against the simulated handheld over a pseudo terminal, and
// through the fake modem, on a compressed clock.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/settings/settings_store.h"
#include "tests/handheld/serial/fake_modem.h"
#include "tests/handheld/serial/pty_pair.h"
#include "tests/handheld/serial/serial_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace {

using handheld::Bytes;
constexpr uint32_t kScale = 10;
const std::string kManagerKey = std::string(platform::kSuiteKey) + "\\Tandry Manager";

// The multiplier alone would repeat every 256 bytes; the division adds one more for each 257
// bytes, so that misplaced or repeated pieces of a block show up. With seed 1, byte 1 is 14 and
// byte 257 is 15.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed + i / 257);
  return b;
}

// Requests carry the size of the reply they want in their first two bytes.
Bytes SizedReply(const Bytes& request) {
  // The size is read high byte first, so 0x0B 0xB8 asks for 3000 bytes. A request too short to
  // hold a size gets one byte, and one without a third byte gets seed 0.
  size_t n = request.size() >= 2 ? (request[0] << 8 | request[1]) : 1;
  return Pattern(n, request.size() >= 3 ? request[2] : 0);
}

// The size must be at least 3, as the first three bytes are overwritten without a check. The reply
// size has to fit 16 bits.
Bytes Request(size_t size, size_t replySize, uint8_t seed) {
  Bytes r = Pattern(size, seed);
  r[0] = static_cast<uint8_t>(replySize >> 8);
  r[1] = static_cast<uint8_t>(replySize);
  r[2] = seed;
  return r;
}

class PtyLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    serial::SetThresholdsFilePath(home.path() + "/SerialSync.txt");
    Settings().SetText(kManagerKey, "DirectComPort", pty.slavePath());
    // Both ends resend at the same pace. This is a copy, so a test that changes the interval later
    // has to set it in both places.
    options.resendIntervalMs = timings.resendIntervalMs;
  }
  void TearDown() override {
    // The handheld's thread is stopped and joined while the pseudo terminal, a member of the
    // fixture, still exists.
    if (hh) hh->Stop(), hh->Join();
    pad.reset();
    SetDebugLevel(0);
  }
  static platform::SettingsStore& Settings() { return platform::SettingsStore::ForCurrentUser(); }

  // Takes ownership of the transport. The timings go in before Reset, so a test must adjust them
  // before it calls this.
  void StartDesktop(CTransportPAD* transport) {
    pad.reset(transport);
    pad->SetTimings(timings);
    ASSERT_EQ(pad->Reset(), 0);
    ASSERT_EQ(pad->StartListen(), 0);
  }
  // Polls as the manager does until the handheld's wakeup is pending.
  void PollUntilPending() {
    // The limit is generous because it only ends a hopeless wait. A failed assertion leaves this
    // helper alone, and the calling test goes on.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pad->PollConnection() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no wakeup";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The handheld gets its end of the line first but starts only once the desktop listens, so that
  // its wakeup finds a listener. Options and faults have to be set before the call.
  void Connect(handheld::CommandHandler handler = SizedReply) {
    hh = std::make_unique<handheld::SerialHandheld>(handler, options);
    hh->Open(pty.master());
    StartDesktop(TransMakeLocalPAD());
    hh->Start();
    PollUntilPending();
    ASSERT_EQ(pad->EstablishConnection(), 0);
  }
  int32_t Command(const Bytes& request, Bytes* reply) {
    void* data = nullptr;
    uint32_t length = 0;
    int32_t r = pad->SendCommand(const_cast<uint8_t*>(request.data()),
                                 static_cast<uint32_t>(request.size()), &data, &length);
    reply->clear();
    // The reply is copied out before the buffer goes back to the transport. A command that yields
    // no data leaves the reply empty, which the failure tests rely on.
    if (data) reply->assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    TransReturnRcvBuf(data);
    return r;
  }
  void ExpectExchanges(int count, size_t requestSize, size_t replySize) {
    for (int i = 0; i < count; ++i) {
      // A new seed for each round keeps a stale reply from an earlier round from passing as the
      // right one.
      uint8_t seed = static_cast<uint8_t>(i + 1);
      Bytes reply;
      ASSERT_EQ(Command(Request(requestSize, replySize, seed), &reply), 0) << i;
      EXPECT_EQ(reply, Pattern(replySize, seed)) << i;
    }
  }

  testsupport::TempHome home;
  handheld::PtyPair pty;
  serial::SerialTimings timings = serial::SerialTimings::Scaled(kScale);
  handheld::SerialHandheldOptions options;
  std::unique_ptr<handheld::SerialHandheld> hh;
  std::unique_ptr<CTransportPAD> pad;
};

TEST_F(PtyLinkTest, CradleRunsAtTheNegotiatedSpeedAndReturnsTo9600) {
  options.offeredSpeed = 57600;
  Connect();
  EXPECT_EQ(pty.LineSpeed(), 57600u);
  EXPECT_TRUE(pty.HardwareFlowControl());
  handheld::SerialHandheldStats s = hh->Stats();
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.speed, 57600u);
  ASSERT_EQ(s.initRecords.size(), 1u);
  // The speed closes the record, high byte first: 0xE1 0x00 is 57600.
  EXPECT_EQ(s.initRecords[0], (Bytes{2, 0x80, 1, 2, 0, 0, 0, 0, 0xE1, 0x00}));
  ExpectExchanges(2, 40, 40);
  // Nothing reached the handheld while the two ends were at different speeds.
  EXPECT_EQ(hh->Stats().bytesDropped, 0u);

  ASSERT_EQ(pad->Disconnect(), 0);
  // Disconnecting undoes the negotiation, so the next wakeup is awaited at 9600 without flow
  // control.
  EXPECT_EQ(pty.LineSpeed(), 9600u);
  EXPECT_FALSE(pty.HardwareFlowControl());
  EXPECT_EQ(pad->linkState(), CTransportPAD::kListening);
}

TEST_F(PtyLinkTest, SettingCapsTheSpeedTheHandheldOffers) {
  // The lower of the two wins: 19200 from the setting against 115200 offered. At that speed
  // hardware flow control stays off, unlike at 57600.
  Settings().SetNumber(kManagerKey, "DirectBaudRate", 19200);
  options.offeredSpeed = 115200;
  Connect();
  EXPECT_EQ(pty.LineSpeed(), 19200u);
  EXPECT_FALSE(pty.HardwareFlowControl());
  EXPECT_EQ(hh->Stats().speed, 19200u);
  ExpectExchanges(1, 10, 10);
}

TEST_F(PtyLinkTest, CommandBlocksAndRepliesOfEverySize) {
  Connect();
  // The sizes lie on and next to multiples of 1024, such as 1023, 1025 and 5121, which is five
  // times 1024 plus one. 0xFFFF is the most that the two size bytes can ask for, and 3 is the
  // shortest request that holds a size and a seed.
  struct Case {
    size_t request, reply;
  } cases[] = {{3, 1},       {1024, 1024}, {1025, 3000},   {2048, 5121},
               {5121, 2048}, {3, 0xFFFF},  {0xFFFF, 1023}, {0xFFFF, 0xFFFF}};
  uint8_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request << " -> " << c.reply);
    Bytes request = Request(c.request, c.reply, ++seed);
    Bytes reply;
    ASSERT_EQ(Command(request, &reply), 0);
    EXPECT_EQ(reply, Pattern(c.reply, seed));
    // The reply depends on just three bytes of the request, so the rest of the request is checked
    // at the handheld.
    EXPECT_EQ(hh->Stats().requests.back(), request);
  }
  EXPECT_EQ(pad->m_lErrCRC, 0);
}

TEST_F(PtyLinkTest, CorruptAndLostFramesAreSentAgain) {
  options.versionMinor = 1;  // keeps renegotiation out of the way
  options.faults.corruptHeaderSum = {2, 9};
  options.faults.corruptCrc = {4, 12};
  options.faults.garbageBefore = {3, 5, 10};
  options.faults.dropAck = {3, 6, 10};
  Connect();
  // Four exchanges of 3000 bytes each way keep traffic going long enough to reach the later
  // entries of the fault lists.
  ExpectExchanges(4, 3000, 3000);
  // Exact counts are the in-memory tests' business: here the timing of
  // resends decides which transmission a fault hits.
  EXPECT_GE(pad->m_lErrCRC, 1);
  EXPECT_GE(pad->m_lErrRetriesSent, 1);
  EXPECT_GE(hh->Stats().resends, 1);
  EXPECT_GE(hh->Stats().repeatsReceived, 1);
}

TEST_F(PtyLinkTest, RenegotiatesALowerSpeedWhenTheThresholdsArePassed) {
  // Written before Connect, to the path that SetUp registered. With a retry threshold of 0, a
  // single resend is enough to pass it.
  std::ofstream(home.path() + "/SerialSync.txt")
      << "Version: 1.00\nPacket_Threshold: 1\nRetry_Error_Threshold: 0\n";
  options.offeredSpeed = 115200;
  options.faults.dropAck = {2};  // the first command's first fragment is sent again
  Connect();
  ASSERT_EQ(pty.LineSpeed(), 115200u);
  ExpectExchanges(1, 1500, 100);
  ASSERT_GE(pad->m_lErrRetriesSent, 1);
  // The speed is checked only after this second exchange, when the step from 115200 to 57600 must
  // be complete.
  ExpectExchanges(1, 100, 1500);
  EXPECT_EQ(pty.LineSpeed(), 57600u);
  handheld::SerialHandheldStats s = hh->Stats();
  EXPECT_EQ(s.renegotiations, 1);
  EXPECT_EQ(s.speed, 57600u);
  // One record from connecting and one from the renegotiation; the second carries the new speed,
  // 57600.
  ASSERT_EQ(s.initRecords.size(), 2u);
  EXPECT_EQ(s.initRecords[1], (Bytes{2, 0x80, 1, 2, 0, 0, 0, 0, 0xE1, 0x00}));
  EXPECT_EQ(s.bytesDropped, 0u);
  // The fragment that was sent again must not count as another command.
  EXPECT_EQ(s.commands, 2);
}

TEST_F(PtyLinkTest, HandheldFailuresEndTheCommandWithTheirCodes) {
  struct Case {
    const char* name;
    // A pointer to member lets each case switch on one fault by name, after the assignment in the
    // loop has cleared that of the previous case.
    int handheld::SerialFaults::*atCommand;
    int32_t result;
  } cases[] = {
      {"abort fragment", &handheld::SerialFaults::abortAtCommand, TRANS_ERR_LINK},
      {"no memory", &handheld::SerialFaults::noMemoryAtCommand, TRANS_ERR_PEER_ABORT},
      {"silence", &handheld::SerialFaults::silentFromCommand, TRANS_ERR_LINK},
  };
  timings.receiveWaitMs = 1000;  // the silent handheld is given up sooner
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.faults = {};
    // The fault waits for the second command, so the first one proves that the link worked.
    options.faults.*c.atCommand = 2;
    Connect();
    ExpectExchanges(1, 10, 10);
    Bytes reply;
    EXPECT_EQ(Command(Request(10, 10, 9), &reply), c.result);
    EXPECT_TRUE(reply.empty());
    // Only the link error is held to drop the connection; for the handheld's own abort code the
    // test leaves the state open until Disconnect.
    if (c.result == TRANS_ERR_LINK) {
      EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
    }
    // The manager then disconnects and the transport listens again.
    EXPECT_EQ(pad->Disconnect(), 0);
    EXPECT_EQ(pad->linkState(), CTransportPAD::kListening);
    // The next round uses the same pseudo terminal, so the old handheld's thread must be off it
    // and the old transport must give up the port before Connect runs again.
    hh->Stop();
    hh->Join();
    hh.reset();
    pad.reset();
  }
}

TEST_F(PtyLinkTest, KeepAlivesOnAnIdleLinkAndWhileAReplyIsLate) {
  ASSERT_EQ(TransInit(0), 0);
  // The handheld takes longer than the receive wait but keeps the link alive.
  timings.receiveWaitMs = 1000;
  // The reply comes after 1500 ms, past the wait of 1000, while keep-alives every 250 ms keep each
  // silence well below it. The command can thus succeed only if a keep-alive renews the wait.
  options.faults.replyDelayMs = timings.receiveWaitMs + timings.receiveWaitMs / 2;
  options.faults.keepAliveEveryMs = timings.receiveWaitMs / 4;
  Connect();
  EXPECT_TRUE(hh->WaitFor([](const handheld::SerialHandheldStats& s) {
    return s.keepAlivesReceived >= 2;
  })) << "no keep-alive on the idle link";
  int idle = hh->Stats().keepAlivesReceived;
  Bytes reply;
  EXPECT_EQ(Command(Request(10, 10, 4), &reply), 0);
  EXPECT_EQ(reply, Pattern(10, 4));
  // While waiting for the late reply the desktop sent keep-alives of its own.
  EXPECT_GT(hh->Stats().keepAlivesReceived, idle);
  // The transport goes before TransUnInit, in the reverse of the order in which they were set up.
  pad.reset();
  EXPECT_EQ(TransUnInit(), 0);
}

// Counts the ticks that find a transfer under way: none should, as every
// transfer keeps the tick out for its whole length.
class TickWatchingPad : public CTransportPAD {
 public:
  TickWatchingPad() : CTransportPAD(kDirect) {}
  // When this destructor ends, the counter is gone and virtual calls reach the base class, so a
  // tick on the timer thread must not still be running then.
  ~TickWatchingPad() override { StopKeepAlive(); }  // before this part goes
  // Looks at the busy count before handing on to the real tick, which might change the state. The
  // counter is atomic because the timer thread raises it and the test's thread reads it.
  void KeepAlive() override {
    if (busy() > 0) ++ticksWhileBusy;
    CTransportPAD::KeepAlive();
  }
  std::atomic<int> ticksWhileBusy{0};
};

TEST_F(PtyLinkTest, KeepAliveTicksStayOutOfTransfers) {
  ASSERT_EQ(TransInit(0), 0);
  timings.keepAlivePeriodMs = 1;  // a tick is due all the time
  // Nothing is lost here: the full waits only spare a busy machine a lost link.
  timings.resendIntervalMs = options.resendIntervalMs = serial::SerialTimings().resendIntervalMs;
  timings.receiveWaitMs = serial::SerialTimings().receiveWaitMs;
  hh = std::make_unique<handheld::SerialHandheld>(SizedReply, options);
  hh->Open(pty.master());
  // StartDesktop takes ownership, so this pointer is good only until the pad is reset, and its
  // counter must be read before that.
  auto* watched = new TickWatchingPad;
  StartDesktop(watched);
  hh->Start();
  PollUntilPending();
  ASSERT_EQ(pad->EstablishConnection(), 0);
  ASSERT_TRUE(hh->WaitFor([](const handheld::SerialHandheldStats& s) {
    return s.keepAlivesReceived >= 1;
  })) << "no keep-alive on the idle link";
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const uint8_t seed = static_cast<uint8_t>(i + 1);
    // A block each way through the plain transfers, then a command.
    Bytes request = Request(0xFFFF, 0xFFFF - i, seed);
    // An id of the test's own: the transport's are the timer thread's to read.
    const uint16_t blockId = static_cast<uint16_t>(100 + i);
    ASSERT_EQ(pad->SendDataBlock(blockId, request.data(), static_cast<uint32_t>(request.size())),
              0);
    uint16_t id = 0;
    void* data = nullptr;
    uint32_t length = 0;
    // The handheld answers a plain block just as it answers a command, so a reply of the requested
    // size is waiting here.
    ASSERT_EQ(pad->RecvDataBlock(&id, &data, &length), 0);
    Bytes block(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    TransReturnRcvBuf(data);
    EXPECT_EQ(block, Pattern(0xFFFF - i, seed));
    Bytes reply;
    ASSERT_EQ(Command(Request(20000, 20000, seed), &reply), 0);
    EXPECT_EQ(reply, Pattern(20000, seed));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // idle: a tick may come
  }
  // The ticks go on once the transfers are over.
  int sent = hh->Stats().keepAlivesReceived;
  EXPECT_TRUE(hh->WaitFor(
      [sent](const handheld::SerialHandheldStats& s) { return s.keepAlivesReceived > sent; }));
  handheld::SerialHandheldStats s = hh->Stats();
  // The overlap is looked for from both sides: the handheld reports keep-alives inside blocks and
  // damaged frames, and the transport reports ticks that began during a transfer.
  EXPECT_EQ(s.keepAlivesInsideBlocks, 0);
  EXPECT_EQ(s.badFramesReceived, 0);
  EXPECT_EQ(watched->ticksWhileBusy, 0);
  pad.reset();
  EXPECT_EQ(TransUnInit(), 0);
}

TEST_F(PtyLinkTest, ModemLineThroughTheFakeModem) {
  handheld::FakeModemOptions modemOptions;
  // Half the desktop's guard time, so that the silence the desktop keeps around the escape is
  // surely long enough for the modem.
  modemOptions.escapeGuardMs = timings.escapeGuardMs / 2;
  handheld::FakeModem modem(modemOptions);
  modem.Open(pty.master());
  modem.Start();
  Settings().SetText(kManagerKey, "ModemComPort", pty.slavePath());

  StartDesktop(TransMakeModemPAD());
  std::vector<std::string> init = {"+++", "ATH\r", "ATZ\r", "ATS0=0\r", "ATS0=1M1L0E0\r"};
  // The escape and hang-up come first, so the modem is set up from a known state even if it was
  // left in a call.
  EXPECT_EQ(modem.Commands(), init);
  EXPECT_EQ(pty.LineSpeed(), 115200u);
  EXPECT_TRUE(pty.HardwareFlowControl());
  // Until a call comes in there is no link, which a poll reports as an error and not as a wakeup
  // still to come.
  EXPECT_EQ(pad->PollConnection(), TRANS_ERR_LINK);

  // The socket pair stands for the telephone line: the handheld holds one end, and the modem gets
  // the other with the call.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  hh = std::make_unique<handheld::SerialHandheld>(SizedReply, options);
  hh->Open(pair[0]);
  hh->Start();
  modem.Call(pair[1]);
  PollUntilPending();
  ASSERT_EQ(pad->EstablishConnection(), 0);
  // Over the modem no speed is negotiated, so the speed bytes are zero, and the 0x80 of the
  // cradle's record is absent.
  EXPECT_EQ(hh->Stats().initRecords.at(0), (Bytes{2, 0, 1, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pad->GetAttributes(), TRANS_ATTR_REMOTE);
  ExpectExchanges(3, 2000, 2000);

  // Forgets the setup commands, so the list below holds only those of the hang-up, which repeats
  // the setup but for ATZ.
  modem.ClearCommands();
  ASSERT_EQ(pad->Disconnect(), 0);
  EXPECT_EQ(modem.Commands(),
            (std::vector<std::string>{"+++", "ATH\r", "ATS0=0\r", "ATS0=1M1L0E0\r"}));
  EXPECT_FALSE(modem.OffHook());
  EXPECT_EQ(modem.Hangups(), 1);
  // Both threads are joined before the sockets close, since they use these descriptors while they
  // run.
  hh->Stop();
  hh->Join();
  modem.Stop();
  modem.Join();
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
