// The listener against the simulated handheld: the handshake with each fault
// the handheld can inject, then command blocks and their faults.
#include <dirent.h>
#include <gtest/gtest.h>

#include <optional>

#include "listener_fixture.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "transport/linkserv.h"

namespace {

using namespace nettest;
using handheld::TcpFault;
using handheld::TcpHandheld;
using handheld::TcpHandheldOptions;
using handheld::TcpStep;

// Drives the listener with a simulated handheld that can misbehave at a chosen step, and checks
// the result code, the state left behind and whether the listener can serve another handheld. A
// test connects a handheld, lets the listener accept it, runs EstablishConnection and then sends
// commands that the handheld answers through Canned. The handheld's report is read through Join,
// once the connection has ended. Waits are shortened by ScopedTimings, which sets how many
// milliseconds a protocol second lasts. The descriptor count here includes directory entries such
// as "." and the descriptor opendir itself uses, so it means something only when compared with
// another count.
int OpenFds() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

// Canned replies until the command layer answers: the request's first byte
// with the reply bit, then the rest reversed.
handheld::Bytes Canned(const handheld::Bytes& request) {
  // The request is reversed whole, its first byte included, so the reply is one byte longer: 01 02
  // 03 becomes 81 03 02 01. An empty request gives an empty reply.
  handheld::Bytes reply(request.rbegin(), request.rend());
  if (!request.empty()) reply.insert(reply.begin(), static_cast<uint8_t>(request[0] | 0x80));
  return reply;
}

class HandheldSession : public ListenerTest {
 protected:
  // Connects a handheld and accepts it.
  void Connect(TcpHandheld& hh) {
    ASSERT_TRUE(hh.ConnectTo("127.0.0.1", port));
    hh.Start();
    ASSERT_TRUE(AcceptOne());
  }
  // Sends one command and returns its result. The caller's reply is filled only on success and
  // keeps its old content otherwise.
  int32_t Command(const handheld::Bytes& request, handheld::Bytes* reply = nullptr) {
    void* data = nullptr;
    uint32_t length = 0;
    // SendCommand is given a writable pointer, so it works on a copy and the caller's request
    // stays const.
    handheld::Bytes copy = request;
    int32_t result =
        listener.SendCommand(copy.data(), static_cast<uint32_t>(copy.size()), &data, &length);
    // The bytes must be copied out before the receive buffer is handed back below.
    if (result == 0 && reply != nullptr) {
      *reply = handheld::Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    }
    TransReturnRcvBuf(data);
    return result;
  }
  // A clean handheld completes on the same listener.
  void ExpectListenerStillServes() {
    // A fresh handheld without faults on the same listener object: state left over from the failed
    // connection would show up in this handshake or command.
    TcpHandheld next(Canned);
    Connect(next);
    EXPECT_EQ(listener.EstablishConnection(), 0);
    handheld::Bytes reply;
    EXPECT_EQ(Command({0x01, 0x02, 0x03}, &reply), 0);
    EXPECT_EQ(reply, (handheld::Bytes{0x81, 0x03, 0x02, 0x01}));
    listener.Disconnect();
    EXPECT_EQ(next.Join().end, "desktop closed");
  }
};

TEST_F(HandheldSession, HandshakeThenCommands) {
  TransInit(0);
  TcpHandheld hh(Canned);
  Connect(hh);
  ASSERT_EQ(listener.EstablishConnection(), 0);
  // The keep-alive is armed by a completed handshake and must be disarmed again by Disconnect, as
  // checked further down.
  EXPECT_EQ(listener.m_bKeepAliveArmed, 1);
  EXPECT_EQ(listener.GetAttributes(), TRANS_ATTR_REMOTE);
  EXPECT_EQ(listener.MaxBlockSize(), 0xFFFFFFFFu);
  // The changing middle byte tells the replies apart, so one left over from the previous command
  // would not match.
  for (uint8_t i = 0; i < 5; ++i) {
    handheld::Bytes reply;
    ASSERT_EQ(Command({0x20, i, 0x7F}, &reply), 0);
    EXPECT_EQ(reply, (handheld::Bytes{0xA0, 0x7F, i, 0x20}));
  }
  listener.KeepAlive();
  // The datagram arrives on the handheld's side at its own time, so the test waits for the count
  // instead of reading it at once.
  ASSERT_TRUE(PumpUntil([&] { return hh.AlivesReceived() >= 1; }));
  // Disconnect comes before Join because the handheld's expected end is the desktop closing the
  // link.
  listener.Disconnect();
  EXPECT_EQ(listener.m_bKeepAliveArmed, 0);
  handheld::TcpHandheldReport report = hh.Join();
  EXPECT_TRUE(report.handshakeDone);
  EXPECT_FALSE(report.abortMessageReceived);
  EXPECT_EQ(report.commands.size(), 5u);
  EXPECT_EQ(report.commandCount, 5);
  EXPECT_EQ(report.end, "desktop closed");
  TransUnInit();
}

TEST_F(HandheldSession, CradleAttributeLastsOneConnection) {
  TcpHandheldOptions cradle;
  cradle.directCradle = true;
  {
    TcpHandheld hh(Canned, cradle);
    Connect(hh);
    ASSERT_EQ(listener.EstablishConnection(), 0);
    EXPECT_EQ(listener.GetAttributes(), TRANS_ATTR_REMOTE | TRANS_ATTR_CRADLE);
    listener.Disconnect();
  }
  TcpHandheld plain(Canned);
  Connect(plain);
  // Checked after the accept but before the handshake: the cradle attribute must be gone before
  // the new wakeup is handled, not merely overwritten by it.
  EXPECT_EQ(listener.GetAttributes(), TRANS_ATTR_REMOTE);
  ASSERT_EQ(listener.EstablishConnection(), 0);
  EXPECT_EQ(listener.GetAttributes(), TRANS_ATTR_REMOTE);
}

// One row: the step at which the handheld misbehaves, how, and what the listener makes of it.
struct HandshakeFault {
  const char* name;
  TcpStep step;
  TcpFault fault;
  int32_t result;
  bool abortSent;  // the listener's abort message reached the handheld
  // Length of a protocol second; the rows where the handheld falls silent use 20, so a wait runs
  // 50 times faster than real time.
  uint32_t msPerSecond = 1000;
};

class HandshakeFaults : public HandheldSession,
                        public testing::WithParamInterface<HandshakeFault> {};

TEST_P(HandshakeFaults, FailWithTheirCodeAndTheListenerWaitsOn) {
  const HandshakeFault& c = GetParam();
  // Counted before the handheld exists and again after the block has destroyed it, so a difference
  // is a descriptor left open by the failed handshake.
  int fdsBefore = OpenFds();
  {
    ScopedTimings timings(c.msPerSecond);
    TcpHandheldOptions options;
    options.fault.step = c.step;
    options.fault.fault = c.fault;
    // With alive datagrams switched off, a handheld that stops answering is silent on the side
    // socket too.
    options.aliveIntervalMs = 0;
    TcpHandheld hh(Canned, options);
    Connect(hh);
    EXPECT_EQ(listener.EstablishConnection(), c.result);
    EXPECT_EQ(listener.m_bNotConnected, 1);
    EXPECT_EQ(listener.m_dataSocket, -1);
    EXPECT_EQ(listener.m_sideSocket, -1);
    handheld::TcpHandheldReport report = hh.Join();
    EXPECT_EQ(report.abortMessageReceived, c.abortSent);
    if (c.abortSent) {
      // The argument is 01 00 and four zeros, whatever fault led to the abort.
      EXPECT_EQ(report.abortArg, (handheld::Bytes{0x01, 0x00, 0, 0, 0, 0}));
    }
    EXPECT_FALSE(report.handshakeDone);
  }
  EXPECT_EQ(OpenFds(), fdsBefore);
  // Outside the block the normal timings are back, so the clean handshake does not run against
  // shortened waits.
  ExpectListenerStillServes();
}

// The rows follow one rule: where the result is TRANS_ERR_LINK no abort is sent, and with the
// other results the handheld gets one. An abort block from the handheld is still answered with the
// listener's own abort. The results of 4 stand for a bad argument or for the error in the
// handheld's reply.
INSTANTIATE_TEST_SUITE_P(
    Listener, HandshakeFaults,
    testing::Values(
        HandshakeFault{"WakeupWrongCommand", TcpStep::kWakeup, TcpFault::kWrongCommand,
                       TRANS_ERR_BAD_STATE, true},
        HandshakeFault{"WakeupBadArgument", TcpStep::kWakeup, TcpFault::kBadArgument, 4, true},
        HandshakeFault{"WakeupClose", TcpStep::kWakeup, TcpFault::kClose, TRANS_ERR_LINK, false},
        HandshakeFault{"WakeupShortHeader", TcpStep::kWakeup, TcpFault::kShortHeader,
                       TRANS_ERR_LINK, false},
        HandshakeFault{"WakeupOversizedHeader", TcpStep::kWakeup, TcpFault::kOversizedHeader,
                       TRANS_ERR_LINK, false},
        HandshakeFault{"WakeupAbortBlock", TcpStep::kWakeup, TcpFault::kSendAbort,
                       TRANS_ERR_PEER_ABORT, true},
        HandshakeFault{"WakeupSilence", TcpStep::kWakeup, TcpFault::kStopAnswering, TRANS_ERR_LINK,
                       false, 20},
        HandshakeFault{"PreferencesErrorReply", TcpStep::kPreferences, TcpFault::kErrorReply, 4,
                       true},
        HandshakeFault{"PreferencesBadArgument", TcpStep::kPreferences, TcpFault::kBadArgument, 4,
                       true},
        HandshakeFault{"PreferencesWrongId", TcpStep::kPreferences, TcpFault::kWrongId,
                       TRANS_ERR_BAD_STATE, true},
        HandshakeFault{"PreferencesWrongCommand", TcpStep::kPreferences, TcpFault::kWrongCommand,
                       TRANS_ERR_BAD_STATE, true},
        HandshakeFault{"PreferencesEmptyBlock", TcpStep::kPreferences, TcpFault::kEmptyBlock,
                       TRANS_ERR_BAD_STATE, true},
        HandshakeFault{"PreferencesAbortBlock", TcpStep::kPreferences, TcpFault::kSendAbort,
                       TRANS_ERR_PEER_ABORT, true},
        HandshakeFault{"PreferencesClose", TcpStep::kPreferences, TcpFault::kClose, TRANS_ERR_LINK,
                       false},
        HandshakeFault{"PreferencesSilence", TcpStep::kPreferences, TcpFault::kStopAnswering,
                       TRANS_ERR_LINK, false, 20},
        HandshakeFault{"CompleteErrorReply", TcpStep::kComplete, TcpFault::kErrorReply, 4, true},
        HandshakeFault{"CompleteWrongId", TcpStep::kComplete, TcpFault::kWrongId,
                       TRANS_ERR_BAD_STATE, true},
        HandshakeFault{"CompleteClose", TcpStep::kComplete, TcpFault::kClose, TRANS_ERR_LINK,
                       false}),
    [](const testing::TestParamInfo<HandshakeFault>& info) { return info.param.name; });

// A cancel in the middle of the handshake does not fail it; the request stays pending for the
// caller to find afterwards.
TEST_F(HandheldSession, CancelDuringTheHandshakeIsNoted) {
  TcpHandheldOptions options;
  options.fault = {TcpStep::kPreferences, 1, TcpFault::kSendCancel};
  TcpHandheld hh(Canned, options);
  Connect(hh);
  EXPECT_EQ(listener.EstablishConnection(), 0);
  EXPECT_EQ(listener.IsCancelPending(), 1);
}

struct CommandFault {
  const char* name;
  TcpFault fault;
  int32_t result;
  // Whether the link outlives the fault: if not, the following command must fail with
  // TRANS_ERR_LINK.
  bool nextCommandWorks;
  int cancelPending = 0;
  uint32_t msPerSecond = 1000;
};

class CommandFaults : public HandheldSession, public testing::WithParamInterface<CommandFault> {};

TEST_P(CommandFaults, SecondCommandFailsAsTheFaultSays) {
  const CommandFault& c = GetParam();
  {
    TcpHandheldOptions options;
    // The 2 selects the second command, so the first one shows that the connection worked before
    // the fault.
    options.fault = {TcpStep::kCommand, 2, c.fault};
    options.aliveIntervalMs = 0;
    TcpHandheld hh(Canned, options);
    Connect(hh);
    ASSERT_EQ(listener.EstablishConnection(), 0);
    ASSERT_EQ(Command({0x01}), 0);
    {
      // The shortened timings cover the faulty command alone; the handshake and the third command
      // run at normal speed.
      ScopedTimings timings(c.msPerSecond);
      EXPECT_EQ(Command({0x02}), c.result);
    }
    EXPECT_EQ(listener.IsCancelPending(), c.cancelPending);
    // The third command shows whether the streams are still in step after a bad reply or the
    // connection is gone.
    EXPECT_EQ(Command({0x03, 0x04}), c.nextCommandWorks ? 0 : TRANS_ERR_LINK);
    listener.Disconnect();
    hh.Join();
  }
  ExpectListenerStillServes();
}

// The faults that give TRANS_ERR_LINK also lose the next command. After an abort block, a wrong id
// or an empty block the connection goes on, since the block was read whole. A cancel before the
// reply does not even fail its own command; it just sets the pending flag.
INSTANTIATE_TEST_SUITE_P(
    Listener, CommandFaults,
    testing::Values(CommandFault{"Close", TcpFault::kClose, TRANS_ERR_LINK, false},
                    CommandFault{"Silence", TcpFault::kStopAnswering, TRANS_ERR_LINK, false, 0, 20},
                    CommandFault{"AbortBlock", TcpFault::kSendAbort, TRANS_ERR_PEER_ABORT, true},
                    CommandFault{"CancelBeforeReply", TcpFault::kSendCancel, 0, true, 1},
                    CommandFault{"OversizedHeader", TcpFault::kOversizedHeader, TRANS_ERR_LINK,
                                 false},
                    CommandFault{"ShortHeader", TcpFault::kShortHeader, TRANS_ERR_LINK, false},
                    CommandFault{"WrongId", TcpFault::kWrongId, TRANS_ERR_BAD_STATE, true},
                    CommandFault{"EmptyBlock", TcpFault::kEmptyBlock, TRANS_ERR_BAD_STATE, true}),
    [](const testing::TestParamInfo<CommandFault>& info) { return info.param.name; });

// A handheld that answers its first command late; the command's wait runs in
// protocol seconds of 40 ms (a step is 2.4 s).
class SlowHandheld : public HandheldSession {
 protected:
  // Returns the result of one command whose reply comes delayMs late. An override of 0 means that
  // none is set.
  int32_t CommandWithDelay(int delayMs, int aliveIntervalMs, int32_t overrideSeconds = 0) {
    TcpHandheldOptions options;
    options.fault = {TcpStep::kCommand, 1, TcpFault::kDelay, delayMs};
    options.aliveIntervalMs = aliveIntervalMs;
    TcpHandheld hh(Canned, options);
    Connect(hh);
    EXPECT_EQ(listener.EstablishConnection(), 0);
    // Set after the handshake, so the short seconds apply to the command's wait and not to the
    // connection setup.
    ScopedTimings timings(40);
    if (overrideSeconds != 0) listener.SetRecvTOutOverride(overrideSeconds);
    int32_t result = Command({0x05});
    listener.Disconnect();
    return result;
  }
};

TEST_F(SlowHandheld, AliveDatagramsKeepTheWaitGoing) {
  // The reply takes 5 s, more than two steps of 2.4 s, but an alive datagram every 100 ms renews
  // the wait.
  EXPECT_EQ(CommandWithDelay(5000, 100), 0);
}

TEST_F(SlowHandheld, SilenceLongerThanAStepLosesTheLink) {
  // 3.2 s without a datagram is longer than the 2.4 s step, so the command gives up before the
  // reply comes.
  EXPECT_EQ(CommandWithDelay(3200, 0), TRANS_ERR_LINK);
}

TEST_F(SlowHandheld, OverrideLengthensOneReceive) {
  EXPECT_EQ(CommandWithDelay(3200, 0, 150), 0);  // 150 s = 6 s here
}

// The handheld never replies but sends alive datagrams every 50 ms, well within a step of 0.6 s.
// Without a cap on the whole wait the command would never return.
TEST_F(SlowHandheld, AliveDatagramsDoNotOutlastTheCap) {
  TcpHandheldOptions options;
  options.fault = {TcpStep::kCommand, 1, TcpFault::kStopAnswering};
  options.aliveIntervalMs = 50;
  TcpHandheld hh(Canned, options);
  Connect(hh);
  ASSERT_EQ(listener.EstablishConnection(), 0);
  ScopedTimings timings(10);  // a step 0.6 s, the cap 3 s
  EXPECT_EQ(Command({0x05}), TRANS_ERR_LINK);
  listener.Disconnect();
  EXPECT_EQ(hh.Join().end, "desktop closed");
}

}  // namespace
