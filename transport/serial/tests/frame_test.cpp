// The frame layer against bytes built by hand from the frame tables.
#include <gtest/gtest.h>

#include "suite/tdlog/tdlog.h"
#include "transport/serial/tests/pad_fixture.h"

namespace serialtest {
namespace {

// Signature, ids 3 and 3, type 2, length 4, id, header sum; fragment; CRC.
const Bytes kKeepAliveId2 = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                             0x02, 0xA8, 0x04, 0x00, 0x00, 0x00, 0x44, 0x24};
// The handheld's wakeup, id 0x41: data, first and last, size 10; record kind
// 1, version 1.2, speed 57600 big-endian.
const Bytes kWakeup = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x0E, 0x41,
                       0xF1, 0x01, 0xC0, 0x00, 0x0A, 0x01, 0x00, 0x01, 0x02,
                       0x00, 0x00, 0x00, 0x00, 0xE1, 0x00, 0xCB, 0xC8};
// Its acknowledgement: type 2 with the flags and size it acknowledges.
const Bytes kWakeupAck = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                          0x41, 0xE7, 0x02, 0xC0, 0x00, 0x0A, 0x34, 0x61};
// The desktop's init, id 2: record kind 2, change speed, version 1.2, 57600.
const Bytes kInit57600 = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x0E, 0x02,
                          0xB2, 0x01, 0xC0, 0x00, 0x0A, 0x02, 0x80, 0x01, 0x02,
                          0x00, 0x00, 0x00, 0x00, 0xE1, 0x00, 0x68, 0xFC};
// Its header equals that of kKeepAliveId2, since id and length are the same. The header sum is the
// low byte of the sum of the nine bytes before it, here 0x2A8, so 0xA8.
const Bytes kInitAck = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                        0x02, 0xA8, 0x02, 0xC0, 0x00, 0x0A, 0xE4, 0x00};
// A renegotiate fragment, id 6: type 0x10, first and last, size 0.
const Bytes kRenegotiateId6 = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                               0x06, 0xAC, 0x10, 0xC0, 0x00, 0x00, 0x3C, 0x22};
// Keep-alive from the handheld, id 7, and variants of it.
const Bytes kPeerKeepAlive = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                              0x07, 0xAD, 0x04, 0x00, 0x00, 0x00, 0x24, 0x72};
// The nine bytes before the sum add up to 0x2AD, so 0xAD would be right and 0xAE is one too high.
// The body and CRC are those of the good frame.
const Bytes kWrongHeaderSum = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                               0x07, 0xAE, 0x04, 0x00, 0x00, 0x00, 0x24, 0x72};
// The header is intact and the last CRC byte is one too high, so the frame can be refused only
// after its body has been read.
const Bytes kWrongCrc = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                         0x07, 0xAD, 0x04, 0x00, 0x00, 0x00, 0x24, 0x73};
// The header sum is correct, which leaves the length as the only reason to drop it: 0x0405 is
// 1029, one more than a 4-byte fragment header with 1024 data bytes.
const Bytes kLength1029 = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x04, 0x05, 0x07, 0xB2};
// The header sum is correct for a length of 3, but the body is one byte short of a fragment
// header.
const Bytes kBodyOf3 = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x03,
                        0x07, 0xAC, 0x04, 0x00, 0x00, 0x8F, 0xF7};
// The sum is lowered along with the type, to 0xAC, so that the frame is dropped for its type and
// not for a bad header.
const Bytes kFrameType1 = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x01, 0x00, 0x04,
                           0x07, 0xAC, 0x04, 0x00, 0x00, 0x00, 0xA3, 0x67};
const Bytes kAbort = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                      0x07, 0xAD, 0x08, 0x00, 0x00, 0x00, 0x6B, 0x40};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

using FrameTest = PadTest;

// The steps depend on each other: the wakeup must be polled before EstablishConnection can answer
// with the speed it offered, 0x0000E100 or 57600.
TEST_F(FrameTest, ConnectionExchangeAndKeepAliveMatchTheWireTables) {
  ResetAndListen();
  port->Send(kWakeup);
  ASSERT_EQ(pad->PollConnection(), 0);
  ASSERT_EQ(port->writes.size(), 1u);
  EXPECT_EQ(port->writes[0], kWakeupAck);
  EXPECT_EQ(pad->wakeup().versionMajor, 1);
  EXPECT_EQ(pad->wakeup().versionMinor, 2);
  EXPECT_EQ(pad->wakeup().speed, 57600u);

  port->onWrite = [&](const Bytes& w) {
    // The answer comes only if all 26 bytes match, so a wrong byte in the init leaves the
    // connection attempt without an acknowledgement.
    if (w == kInit57600) port->Send(kInitAck);
  };
  ASSERT_EQ(pad->EstablishConnection(), 0);
  ASSERT_EQ(port->writes.size(), 2u);
  EXPECT_EQ(port->writes[1], kInit57600);
  EXPECT_EQ(port->GetSpeed(), 57600u);

  ASSERT_EQ(pad->SendKeepAlive(), 0);
  EXPECT_EQ(port->writes.back(), kKeepAliveId2);
  // Only the keep-alive's 16 bytes are in the total; the 16 and 26 bytes written during the
  // exchange are not.
  EXPECT_EQ(pad->m_lTotalBytesSent, 16);
}

// The argument becomes the transaction id of the fragment. Only the first write is compared,
// because renegotiation may go on to write more.
TEST_F(FrameTest, RenegotiateFragmentMatchesTheWireTable) {
  Connect();
  pad->Renegotiate(6);
  ASSERT_FALSE(port->writes.empty());
  EXPECT_EQ(port->writes[0], kRenegotiateId6);
}

// Most rows put a bad frame before a good one, so success means that the reader found its way back
// to the next signature. A bad sum, a bad CRC or a short body adds to the CRC count, while a
// length of 1029 or an unknown type is dropped uncounted. The garbage row has a false start, BE EF
// 11, and a stray BE directly before the real one, which must not hide the signature.
TEST_F(FrameTest, ReadFrameDropsBadFramesAndCountsWhatThePartsCount) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t result;
    int32_t crcErrors;
    int32_t timeouts;
  } cases[] = {
      {"good keep-alive", kPeerKeepAlive, TRANS_OK, 0, 0},
      {"garbage before a frame", Join({{0x00, 0xBE, 0xEF, 0x11, 0xBE}, kPeerKeepAlive}), TRANS_OK,
       0, 0},
      {"wrong header sum", Join({kWrongHeaderSum, kPeerKeepAlive}), TRANS_OK, 1, 0},
      {"wrong CRC", Join({kWrongCrc, kPeerKeepAlive}), TRANS_OK, 1, 0},
      {"body length 1029", Join({kLength1029, kPeerKeepAlive}), TRANS_OK, 0, 0},
      {"body shorter than a fragment header", Join({kBodyOf3, kPeerKeepAlive}), TRANS_OK, 1, 0},
      {"frame type 1", Join({kFrameType1, kPeerKeepAlive}), TRANS_OK, 0, 0},
      {"truncated frame", Bytes(kPeerKeepAlive.begin(), kPeerKeepAlive.begin() + 12),
       TRANS_ERR_TIMEOUT, 0, 1},
      {"garbage only", Bytes(300, 0x5A), TRANS_ERR_TIMEOUT, 0, 1},
      {"silence", {}, TRANS_ERR_TIMEOUT, 0, 1},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port->input.clear();
    // One connection serves all rows, so the counters and the queued input are cleared to keep the
    // rows independent.
    pad->m_lErrCRC = pad->m_lErrTimeouts = 0;
    port->Send(c.bytes);
    uint64_t start = clock.now;
    EXPECT_EQ(pad->ReadFrame(2000), c.result);
    EXPECT_EQ(pad->m_lErrCRC, c.crcErrors);
    EXPECT_EQ(pad->m_lErrTimeouts, c.timeouts);
    if (c.result == TRANS_OK) {
      EXPECT_EQ(pad->receivedBodyLength(), 4u);
      // Index 8 is the id in the 10-byte header and index 10 the first body byte, the fragment
      // type. Together they show that the good frame was delivered and not the one before it.
      EXPECT_EQ(pad->receivedFrame()[8], 0x07);
      EXPECT_EQ(pad->receivedFrame()[10], FRAG_KEEPALIVE);
    } else {
      EXPECT_GE(clock.now - start, 2000u);
      // Queued bytes are read without moving the clock, so even 300 bytes of garbage cost nothing.
      // The time-out can overrun by at most one empty read of 515 ms.
      EXPECT_LT(clock.now - start, 2000u + port->readTimeoutMs + 1);
    }
    EXPECT_TRUE(pad->linkState() & CTransportPAD::kConnected);
  }
}

TEST_F(FrameTest, ByteTotalsCountAcceptedFramePartsAndWholeFramesSent) {
  Connect();
  port->Send(Join({kWrongHeaderSum, kPeerKeepAlive}));
  ASSERT_EQ(pad->ReadFrame(2000), 0);
  // Both headers are counted, only the accepted frame's body and CRC.
  EXPECT_EQ(pad->m_lTotalBytesRecvd, 10 + 16);
}

TEST_F(FrameTest, AbortFragmentEndsTheReadAndTheLink) {
  Connect();
  port->Send(kAbort);
  EXPECT_EQ(pad->ReadFrame(2000), TRANS_ERR_LINK);
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
  EXPECT_EQ(pad->ReadFrame(2000), TRANS_ERR_LINK);  // nothing more without a link
  EXPECT_EQ(pad->SendKeepAlive(), TRANS_ERR_LINK);
}

// The plain failure has to come first, because the time-out ends the link and later sends would
// fail for that reason. The fake port reports 0 bytes written on failure, so the total stays at 0
// although the send returns TRANS_OK.
TEST_F(FrameTest, TimedOutWriteLosesTheLinkOtherFailuresCountAsSent) {
  Connect();
  port->writeResult = PORT_FAILURE;
  EXPECT_EQ(pad->SendKeepAlive(), TRANS_OK);
  EXPECT_EQ(pad->m_lTotalBytesSent, 0);
  port->writeResult = PORT_TIMEOUT;
  EXPECT_EQ(pad->SendKeepAlive(), TRANS_ERR_LINK);
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
}

// The first bad frame is counted but not logged, so the first line already says 2. No good frame
// follows the second bad one, so that read runs into its time-out and logs the other line.
TEST_F(FrameTest, ErrorCounterLinesFollowTheDebugLevel) {
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  Connect();
  port->Send(Join({kWrongHeaderSum, kPeerKeepAlive}));
  pad->ReadFrame(2000);
  SetDebugLevel(0x40);
  port->Send(Join({kWrongCrc}));
  pad->ReadFrame(2000);
  tdlog::SetCaptureHook(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"m_lErrCRC = 2",
                                             "Signature scan Timeout, m_lErrTimeouts = 1"}));
}

}  // namespace
}  // namespace serialtest
