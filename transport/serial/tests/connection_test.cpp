// The connection exchange, listening and disconnection, the speed
// renegotiation and the modem commands, on an in-memory port.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/settings/settings_store.h"
#include "suite/tdlog/tdlog.h"
#include "transport/serial/tests/pad_fixture.h"

namespace serialtest {
namespace {

const std::string kManagerKey = std::string(platform::kSuiteKey) + "\\Tandry Manager";

void SetNumber(const char* name, uint32_t value) {
  platform::SettingsStore::ForCurrentUser().SetNumber(kManagerKey, name, value);
}
void SetText(const char* name, const std::string& value) {
  platform::SettingsStore::ForCurrentUser().SetText(kManagerKey, name, value);
}

// A failed decode marks the test as failed but does not stop it; the caller then goes on with
// whatever the fragment holds.
wire::Fragment FragmentOf(const wire::Frame& f) {
  wire::Fragment frag;
  EXPECT_TRUE(wire::DecodeFragment(f.body, &frag));
  return frag;
}

using ConnectionTest = PadTest;

// Each row gives the setting, the handheld's offer, the port's maximum and the expected speed. A
// setting of 0 stands for the offer, so {0, 57600, 19200} comes down to 19200 through the port
// alone.
TEST_F(ConnectionTest, LinkSpeedIsNegotiatedFromSettingOfferAndPort) {
  struct Case {
    uint32_t setting, offer, portMax, link;
  } cases[] = {
      {0, 57600, 115200, 57600},
      {115200, 38400, 115200, 38400},
      {0, 57600, 19200, 19200},
      {115200, 38400, 19200, 19200},
      {0, 115200, 0, 115200},
      // Offers above the port's maximum or between rungs.
      {0, 230400, 115200, 115200},
      {57600, 460800, 115200, 57600},
      {57600, 76800, 115200, 57600},
      {0, 128000, 115200, 115200},
      // A smallest speed that is no speed on the ladder.
      {0, 0, 115200, 9600},
      {0, 14400, 115200, 9600},
      {115200, 0, 115200, 9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.offer << " " << c.portMax);
    SetNumber("DirectBaudRate", c.setting);
    maxSpeed = c.portMax;
    Connect(1, 2, c.offer);
    ASSERT_FALSE(port->configured.empty());
    // Connecting sets the port more than once, first to 9600 for listening, so the last entry is
    // the negotiated one.
    EXPECT_EQ(port->configured.back().first, c.link);
    // The second value is the flow control flag. On a direct line it is on only above 19200, so
    // the rows that end at 19200 expect it off.
    EXPECT_EQ(port->configured.back().second, c.link > 19200);
    EXPECT_TRUE(pad->linkState() & CTransportPAD::kConnected);
  }
}

// The setting of 19200 wins over the offer of 115200. Version 2.5 differs from the 1.2 used
// elsewhere, so an answer with a fixed version would show up.
TEST_F(ConnectionTest, InitRecordCarriesTheVersionReceivedAndTheChosenSpeed) {
  SetNumber("DirectBaudRate", 19200);
  ResetAndListen();
  port->Send(WakeupFrame(0x22, 2, 5, 115200));
  ASSERT_EQ(pad->PollConnection(), 0);
  AckEverything();
  ASSERT_EQ(pad->EstablishConnection(), 0);
  std::vector<wire::Frame> frames = Written();
  ASSERT_EQ(frames.size(), 2u);
  // The last four bytes are the speed with the high byte first: 0x4B00 is 19200. Bytes 2 and 3
  // repeat the version received.
  EXPECT_EQ(FragmentOf(frames[1]).data, (Bytes{2, 0x80, 2, 5, 0, 0, 0x00, 0x00, 0x4B, 0x00}));
}

// Only a well-formed wakeup may move the link out of listening. Each case breaks one thing: no
// signature at all, another fragment type, another record kind, or a record shorter or longer than
// ten bytes.
TEST_F(ConnectionTest, PollFindsOnlyWakeups) {
  ResetAndListen();
  EXPECT_EQ(pad->PollConnection(), TRANS_ERR_LINK);  // no input
  EXPECT_TRUE(port->writes.empty());
  EXPECT_EQ(pad->EstablishConnection(), TRANS_ERR_BAD_STATE);

  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"garbage", Bytes(40, 0x33)},
      {"keep-alive", FragmentFrame(1, wire::kKeepAlive, 0, 0)},
      {"init record", FragmentFrame(1, wire::kData, 0xC0, 10,
                                    wire::EncodeConnectRecord({wire::kInit, 0, 1, 2, 9600}))},
      {"short record", FragmentFrame(1, wire::kData, 0xC0, 10, {1, 0, 1, 2})},
      {"record of 11",
       FragmentFrame(1, wire::kData, 0xC0, 11, {1, 0, 1, 2, 0, 0, 0, 0, 0x25, 0x80, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port->Send(c.input);
    EXPECT_EQ(pad->PollConnection(), TRANS_ERR_LINK);
    EXPECT_EQ(pad->EstablishConnection(), TRANS_ERR_BAD_STATE);
    // kListening may be set, but no other bit: rejected input must not leave a half-begun
    // connection behind.
    EXPECT_EQ(pad->linkState() & ~CTransportPAD::kListening, 0);
  }
  // Sent last, so it also shows that the rejected inputs before it do not stop a proper wakeup
  // from being found.
  port->Send(WakeupFrame(9, 1, 2, 9600));
  EXPECT_EQ(pad->PollConnection(), 0);
  EXPECT_TRUE(pad->linkState() & CTransportPAD::kPending);
  // The expected result is 0 while kPending is set, so this call cannot be read as a plain yes or
  // no.
  EXPECT_TRUE(pad->IsSerialConnectionPending() == 0);
}

// The first calls run before Reset has opened a port, so listening, polling and disconnecting must
// all be refused. ConnectToHost is the exception and returns 0 even then.
TEST_F(ConnectionTest, StatesRefuseCallsOutOfOrder) {
  EXPECT_EQ(pad->StartListen(), TRANS_ERR_BAD_STATE);  // no port yet
  EXPECT_EQ(pad->PollConnection(), TRANS_ERR_BAD_STATE);
  EXPECT_EQ(pad->StopListen(), TRANS_ERR_BAD_STATE);
  EXPECT_EQ(pad->Disconnect(), TRANS_ERR_BAD_STATE);
  EXPECT_EQ(pad->ConnectToHost(1, nullptr), 0);
  Connect();
  EXPECT_EQ(pad->StartListen(), TRANS_ERR_BAD_STATE);  // connected
  EXPECT_EQ(pad->GetAttributes(), TRANS_ATTR_CRADLE);
}

// The keep-alive is the only traffic counted: 4 body bytes plus a 10-byte header and a 2-byte CRC
// make 16. The total holds nothing from the connection exchange.
TEST_F(ConnectionTest, DisconnectReturnsToListeningAt9600AndCanRepeat) {
  Connect();
  SetDebugLevel(0x18);
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  ASSERT_EQ(port->GetSpeed(), 57600u);
  ASSERT_EQ(pad->SendKeepAlive(), 0);
  ASSERT_EQ(pad->Disconnect(), 0);
  // The hook writes into a local vector, so it has to be removed before that vector goes out of
  // scope.
  tdlog::SetCaptureHook(nullptr);
  EXPECT_EQ(port->GetSpeed(), 9600u);
  EXPECT_EQ(pad->linkState(), CTransportPAD::kListening);
  EXPECT_EQ(lines, (std::vector<std::string>{"Total Bytes Sent = 16", "Total Bytes Recvd = 0"}));
  // Disconnecting again while already listening succeeds; only StopListen clears the last state
  // bit.
  EXPECT_EQ(pad->Disconnect(), 0);
  EXPECT_EQ(pad->StopListen(), 0);
  EXPECT_EQ(pad->linkState(), 0);
}

// This test sets no debug level, yet the error line is expected, and it is the only line.
TEST_F(ConnectionTest, FailedExchangeDisconnectsAndAlwaysLogs) {
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  ResetAndListen();
  port->Send(WakeupFrame(0x41, 1, 2, 57600));
  ASSERT_EQ(pad->PollConnection(), 0);
  // The wakeup is taken while the port still works, so the time-out first meets what
  // EstablishConnection writes. WriteFrame turns PORT_TIMEOUT into TRANS_ERR_LINK.
  port->writeResult = PORT_TIMEOUT;
  EXPECT_EQ(pad->EstablishConnection(), TRANS_ERR_LINK);
  tdlog::SetCaptureHook(nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Error sending the wakeup message to the handheld via Modem. Error Code = "
                       "8197 \n"});
  EXPECT_EQ(pad->linkState(), CTransportPAD::kListening);
}

// Covers a refusal at both moments a speed is set: when listening starts and when the link moves
// to the negotiated speed.
TEST_F(ConnectionTest, SpeedTheDeviceRefusesIsLoggedAndFailsTheCall) {
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  ASSERT_EQ(pad->Reset(), 0);
  port->configureResult = PORT_FAILURE;
  EXPECT_EQ(pad->StartListen(), TRANS_ERR_BAD_STATE);
  EXPECT_EQ(lines, std::vector<std::string>{"Could not set the port COM1 to 9600 bps\n"});

  port->configureResult = PORT_OK;
  ASSERT_EQ(pad->StartListen(), 0);
  port->Send(WakeupFrame(0x41, 1, 2, 57600));
  ASSERT_EQ(pad->PollConnection(), 0);
  AckEverything();
  port->configureResult = PORT_FAILURE;
  // Cleared so that the lines checked below come from EstablishConnection alone.
  lines.clear();
  // The handheld took the init record, but the port cannot follow it.
  EXPECT_EQ(pad->EstablishConnection(), TRANS_ERR_BAD_STATE);
  tdlog::SetCaptureHook(nullptr);
  // The second line comes from the way back to listening, which tries 9600 and is refused as well.
  EXPECT_EQ(lines, (std::vector<std::string>{"Could not set the port COM1 to 57600 bps\n",
                                             "Could not set the port COM1 to 9600 bps\n"}));
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
  // Neither refused call changes the speed on record, so it is still the one from StartListen.
  EXPECT_EQ(port->GetSpeed(), 9600u);
}

// The version and both speeds in the expected lines follow from the arguments of Connect(1, 3,
// 38400). The last entry is a single log call with line breaks inside it, so it arrives as one
// captured line.
TEST_F(ConnectionTest, ConnectionLinesFollowTheDebugLevel) {
  SetDebugLevel(0xFF);
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  Connect(1, 3, 38400);
  tdlog::SetCaptureHook(nullptr);
  std::vector<std::string> expected = {
      "Establishing Connection with the Handheld",
      "Direct Serial Connection: Baud rate = 38400 \n",
      "Port speed is 38400 bps",
      "Device PAD version is 1.3",
      "Version: 1.00\nPacket_Threshold: 10\nRetry_Error_Threshold: 5\nBaud_Threshold: 38400\n"
      "Send_Error_Threshold: 6\nRecv_Error_Threshold: 45",
  };
  EXPECT_EQ(lines, expected);
}

// A nonzero result from opening must leave no port object behind, which is why StartListen is
// refused afterwards. The error text names the port as the setting gives it, not its device path.
TEST_F(ConnectionTest, PortThatCannotOpenLeavesTheErrorText) {
  openResult = 2;
  SetText("DirectComPort", "COM7");
  EXPECT_EQ(pad->Reset(), TRANS_ERR_BAD_STATE);
  EXPECT_STREQ(pad->GetLastErrorString(),
               "Could not open port COM7. Please verify that COM7 is available and make any "
               "changes in the Tandry Manager Setup.");
  EXPECT_EQ(pad->StartListen(), TRANS_ERR_BAD_STATE);
  EXPECT_EQ(pad->port(), nullptr);
}

// Three resets record three port names: setting missing, setting empty, then COM4. COM9 must not
// appear, since a direct line does not use the modem's port setting.
TEST_F(ConnectionTest, MissingOrEmptyPortSettingOpensCom1) {
  ASSERT_EQ(pad->Reset(), 0);
  SetText("DirectComPort", "");
  ASSERT_EQ(pad->Reset(), 0);
  SetText("DirectComPort", "COM4");
  SetText("ModemComPort", "COM9");
  ASSERT_EQ(pad->Reset(), 0);
  EXPECT_EQ(portNames, (std::vector<std::string>{"COM1", "COM1", "COM4"}));
}

// While merely listening the tick writes nothing. After Connect exactly one frame is expected, so
// the exchange itself must no longer be among the recorded writes.
TEST_F(ConnectionTest, KeepAliveTickSendsOnlyOnAnIdleLink) {
  ResetAndListen();
  pad->KeepAlive();
  EXPECT_TRUE(port->writes.empty());
  Connect();
  pad->KeepAlive();
  ASSERT_EQ(Written().size(), 1u);
  EXPECT_EQ(FragmentOf(Written()[0]).type, wire::kKeepAlive);
}

// The default retry threshold is 5 and must be exceeded: 3 + 3 = 6 renegotiates, 3 + 2 = 5 does
// not. Version 1.1 and a link at 38400 are not checked at all, however many retries they have.
TEST_F(ConnectionTest, ErrorCheckNeedsVersionSpeedAndEnoughRetries) {
  struct Case {
    uint8_t minor;
    uint32_t offer;
    int32_t sent, received;
    bool renegotiate;
  } cases[] = {
      {2, 57600, 3, 3, true},  {2, 57600, 3, 2, false}, {1, 57600, 9, 9, false},
      {2, 38400, 9, 9, false}, {2, 115200, 0, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.minor) << " " << c.offer << " " << c.sent);
    Connect(1, c.minor, c.offer);
    pad->m_lErrRetriesSent = c.sent;
    pad->m_lErrRetriesRecvd = c.received;
    pad->m_lErrCRC = pad->m_lErrNoAck = 1;
    EXPECT_EQ(pad->ErrorCheck(), c.renegotiate);
    // A check that runs clears the counters whatever its result, as the second row shows. Where
    // the version or the speed rules the check out, they keep their values.
    bool checked = c.minor >= 2 && c.offer > 38400;
    EXPECT_EQ(pad->m_lErrRetriesSent, checked ? 0 : c.sent);
    EXPECT_EQ(pad->m_lErrCRC, checked ? 0 : 1);
  }
}

// The far end of a renegotiation: acknowledges the renegotiate fragment,
// sends a new wakeup once the desktop is back at 9600, acknowledges the init.
class RenegotiationTest : public PadTest {
 protected:
  void ScriptHandheld() {
    port->onWrite = [this](const Bytes& w) {
      for (const wire::Frame& f : FramesIn({w})) {
        wire::Fragment frag = FragmentOf(f);
        if (frag.type == wire::kRenegotiate) {
          // An acknowledgement repeats the transaction id, flags and size of the fragment it
          // answers.
          port->Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
          // The delay runs on the simulated clock and gives the desktop time to go back to 9600
          // before the wakeup arrives.
          port->SendAt(clock.now + 3000, WakeupFrame(0x51, 1, 2, 57600));
        } else if (frag.type == wire::kData) {
          port->Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
          wire::ConnectRecord r;
          // A 3-byte request does not decode as a connection record, which is how a command is
          // told apart from the init record. Only the command gets a reply; the init record is
          // just acknowledged.
          if (!wire::DecodeConnectRecord(frag.data, &r))
            port->Send(FragmentFrame(f.transId, wire::kData, 0xC0, 2, {0xAA, 0xBB}));
        }
      }
    };
  }
  int32_t Command() {
    Bytes request = {1, 2, 3};
    void* reply = nullptr;
    uint32_t length = 0;
    int32_t r = pad->SendCommand(request.data(), 3, &reply, &length);
    // The reply buffer belongs to the caller and goes back through TransReturnRcvBuf.
    TransReturnRcvBuf(reply);
    return r;
  }
};

TEST_F(RenegotiationTest, CheckBeforeACommandStepsTheSpeedDown) {
  // A retry threshold of 0 makes a single retry enough to renegotiate. The stream is a temporary,
  // so the file is closed and complete before Connect runs.
  std::ofstream(home.path() + "/SerialSync.txt")
      << "Version: 1.00\nPacket_Threshold: 1\nRetry_Error_Threshold: 0\n";
  Connect(1, 2, 115200);
  ASSERT_EQ(port->GetSpeed(), 115200u);
  ScriptHandheld();
  pad->m_lErrRetriesSent = 1;
  port->configured.clear();
  uint16_t state = pad->linkState();
  ASSERT_EQ(Command(), 0);
  // Back to 9600 for the wakeup, then one step below the old speed.
  ASSERT_EQ(port->configured.size(), 2u);
  EXPECT_EQ(port->configured[0].first, 9600u);
  // 57600 is the ladder step below 115200.
  EXPECT_EQ(port->configured[1].first, 57600u);
  std::vector<wire::Frame> frames = Written();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(FragmentOf(frames[0]).type, wire::kRenegotiate);
  EXPECT_EQ(frames[0].transId, 3);
  wire::ConnectRecord init;
  // By now the renegotiation has sent its own fragment, so the init record is looked for at index
  // 2, and the command follows it.
  ASSERT_TRUE(wire::DecodeConnectRecord(FragmentOf(frames[2]).data, &init));
  EXPECT_EQ(init.kind, wire::kInit);
  EXPECT_EQ(init.flags, 0x80);
  EXPECT_EQ(init.speed, 57600u);
  // The whole state word is compared, so no bit of the renegotiation may stay set.
  EXPECT_EQ(pad->linkState(), state);

  // No errors since: the next check leaves the speed alone.
  port->configured.clear();
  // The check before the first command cleared the counters, and 0 does not exceed the threshold
  // of 0.
  ASSERT_EQ(Command(), 0);
  EXPECT_TRUE(port->configured.empty());
}

// The renegotiate fragment is acknowledged but no wakeup follows, so the call has to wait out the
// 90000 ms receive time before it gives the link up. The clock is simulated, so the test itself
// does not take that long.
TEST_F(RenegotiationTest, RenegotiationWithoutANewWakeupLosesTheLink) {
  Connect(1, 2, 115200);
  AckEverything();
  uint64_t start = clock.now;
  EXPECT_EQ(pad->Renegotiate(pad->NextTransactionId()), TRANS_ERR_LINK);
  EXPECT_GE(clock.now - start, 90000u);
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
  EXPECT_EQ(pad->retries(), 12);
}

TEST_F(RenegotiationTest, ResendThresholdDuringACommandRenegotiatesAndSendsAgain) {
  Connect(1, 2, 115200);
  // Shared with the callback and counted over all data fragments, so the init record counts as
  // well as the request.
  int dataSeen = 0;
  // The first five sends of the request go unanswered.
  port->onWrite = [&](const Bytes& w) {
    for (const wire::Frame& f : FramesIn({w})) {
      wire::Fragment frag = FragmentOf(f);
      if (frag.type == wire::kRenegotiate) {
        port->Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
        // The handheld offers 115200 again, yet the link must end at 57600: the step down caps the
        // new offer.
        port->SendAt(clock.now + 1000, WakeupFrame(0x52, 1, 2, 115200));
      } else if (frag.type == wire::kData && ++dataSeen > 6) {
        // Reached from the seventh data fragment on, so six sends stay without an answer, matching
        // the default Send_Error_Threshold of 6. A connection record gets only this
        // acknowledgement; the repeated request also gets the one-byte reply.
        port->Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
        wire::ConnectRecord r;
        if (!wire::DecodeConnectRecord(frag.data, &r))
          port->Send(FragmentFrame(f.transId, wire::kData, 0xC0, 1, {0x77}));
      }
    }
  };
  ASSERT_EQ(Command(), 0);
  EXPECT_EQ(port->GetSpeed(), 57600u);
  // Six sends, the renegotiation, then the request again under a new id.
  std::vector<wire::Frame> frames = Written();
  // All six sends of the request carry the same id, because a resend is not a new transaction. The
  // renegotiation takes the next id, and the repeated request ends with 7.
  EXPECT_EQ(frames[0].transId, 4);
  EXPECT_EQ(frames[5].transId, 4);
  EXPECT_EQ(FragmentOf(frames[6]).type, wire::kRenegotiate);
  EXPECT_EQ(frames[6].transId, 5);
  EXPECT_EQ(frames.back().transId, 7);
}

class ModemTest : public PadTest {
 protected:
  ModemTest() : PadTest(CTransportPAD::kModem) {}
  // Pairs each write with the simulated time it was made, so tests can check both the text and the
  // pauses between commands.
  std::vector<std::pair<uint64_t, std::string>> Commands() {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (auto& [at, bytes] : port->timedWrites)
      out.emplace_back(at, std::string(bytes.begin(), bytes.end()));
    return out;
  }
};

// Traces the set-up: 100 ms after the speed change, 1600 ms of silence on each side of "+++", 310
// ms after ATH, 3100 ms after ATZ, then 310 ms after each of the last two commands, 7330 ms in
// all.
TEST_F(ModemTest, ListeningInitialisesTheModemWithItsTimings) {
  SetText("ModemInitString", "ATX3\r");
  SetNumber("ModemBaudRate", 28800);
  ASSERT_EQ(pad->Reset(), 0);
  EXPECT_EQ(pad->GetAttributes(), TRANS_ATTR_REMOTE);
  uint64_t start = clock.now;
  ASSERT_EQ(pad->StartListen(), 0);
  ASSERT_EQ(port->configured.size(), 1u);
  // 28800 is mapped to a port speed of 38400, and flow control is on because a modem line uses it
  // above 2400.
  EXPECT_EQ(port->configured[0], (std::pair<uint32_t, int>{38400, 1}));
  std::vector<std::pair<uint64_t, std::string>> expected = {
      {start + 100 + 1600, "+++"},      {start + 100 + 3200, "ATH\r"},
      {start + 100 + 3510, "ATZ\r"},    {start + 100 + 6610, "ATS0=0\r"},
      {start + 100 + 6920, "ATX3E0\r"},
  };
  EXPECT_EQ(Commands(), expected);
  // The half hour counts from the end of the last settle time, not from the start of the set-up.
  EXPECT_EQ(pad->nextModemReinitMs(), start + 100 + 7230 + 1800000);
  // The first purge clears both directions before the guard time, the second drops the modem's
  // answer to the escape.
  EXPECT_EQ(port->purges, (std::vector<int32_t>{PURGE_BOTH, PURGE_RECEIVE}));
}

TEST_F(ModemTest, ModemSpeedWithoutSettingOrMaximumIs57600) {
  maxSpeed = 0;
  ResetAndListen();
  EXPECT_EQ(port->configured[0].first, 57600u);
}

// The retry time is set once the failed set-up is over, so it lies 60000 ms after the clock
// reading taken here.
TEST_F(ModemTest, FailedInitialisationIsRetriedAMinuteLater) {
  ASSERT_EQ(pad->Reset(), 0);
  port->writeResult = PORT_TIMEOUT;
  EXPECT_EQ(pad->StartListen(), TRANS_ERR_BAD_STATE);
  uint64_t failedAt = clock.now;
  EXPECT_EQ(pad->nextModemReinitMs(), failedAt + 60000);
  EXPECT_EQ(Commands().size(), 1u);  // "+++" could not go out; nothing followed

  port->writeResult = PORT_OK;
  port->timedWrites.clear();
  // Polling before the retry is due must leave the modem alone.
  EXPECT_EQ(pad->PollConnection(), TRANS_ERR_LINK);
  EXPECT_TRUE(port->timedWrites.empty());
  clock.now = failedAt + 60000;
  EXPECT_EQ(pad->PollConnection(), TRANS_ERR_LINK);
  ASSERT_EQ(Commands().size(), 5u);
  EXPECT_EQ(Commands()[2].second, "ATZ\r");
  // E0 is appended to the pad's own default string. The fixed command in ModemSetupCommand would
  // appear here only if that string were empty.
  EXPECT_EQ(Commands()[4].second, "ATS0=1M1L0E0\r");
  EXPECT_EQ(pad->nextModemReinitMs(), clock.now + 1800000);
}

TEST_F(ModemTest, ConnectionAndDisconnectionOnAModemLine) {
  SetDebugLevel(0x17);
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  ResetAndListen();
  port->Send(WakeupFrame(0x41, 1, 2, 57600));
  ASSERT_EQ(pad->PollConnection(), 0);
  AckEverything();
  // Cleared so that Written() holds only what EstablishConnection sends.
  port->writes.clear();
  ASSERT_EQ(pad->EstablishConnection(), 0);
  std::vector<wire::Frame> frames = Written();
  ASSERT_EQ(frames.size(), 1u);
  // Flags and speed are 0, unlike on a direct line, because the port speed does not change for a
  // modem connection.
  EXPECT_EQ(FragmentOf(frames[0]).data, (Bytes{2, 0, 1, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(port->configured.size(), 1u);  // the port stays at the modem speed

  port->timedWrites.clear();
  ASSERT_EQ(pad->Disconnect(), 0);
  tdlog::SetCaptureHook(nullptr);
  std::vector<std::string> commands;
  for (auto& c : Commands()) commands.push_back(c.second);
  // Disconnecting hangs up and then sets the modem up to answer again, since the link goes back to
  // listening. There is no ATZ here, unlike in the set-up when listening starts.
  EXPECT_EQ(commands, (std::vector<std::string>{"+++", "ATH\r", "ATS0=0\r", "ATS0=1M1L0E0\r"}));
  EXPECT_EQ(lines[1], "Modem Connection: Baud rate = 115200\n");

  port->timedWrites.clear();
  ASSERT_EQ(pad->StopListen(), 0);
  commands.clear();
  for (auto& c : Commands()) commands.push_back(c.second);
  // StopListen ends with ATS0=0 and sends no set-up string, so the modem no longer answers calls.
  EXPECT_EQ(commands, (std::vector<std::string>{"+++", "ATH\r", "ATS0=0\r"}));
}

// Both ways into a renegotiation are checked on a connected modem line, and both must answer no.
TEST_F(ModemTest, ModemLinesNeverRenegotiate) {
  ResetAndListen();
  port->Send(WakeupFrame(0x41, 1, 2, 57600));
  ASSERT_EQ(pad->PollConnection(), 0);
  AckEverything();
  ASSERT_EQ(pad->EstablishConnection(), 0);
  SetDebugLevel(0x20);
  EXPECT_FALSE(pad->RenegotiationCondition());
  EXPECT_FALSE(pad->ErrorCheck());
}

}  // namespace
}  // namespace serialtest
