// The fragment layer: cutting, acknowledgements, resends, reassembly and the
// waits, on a simulated clock.
#include <gtest/gtest.h>

#include <numeric>

#include "suite/tdlog/tdlog.h"
#include "transport/serial/tests/pad_fixture.h"

namespace serialtest {
namespace {

// The i / 251 term keeps the fragments of a block apart. 7 * 1024 is a multiple of 256, so without
// it the bytes at offsets 0 and 1024 would be equal and swapped fragments would pass. With it, and
// seed 0, b[0] is 0 and b[1024] is 4.
Bytes Pattern(size_t n, uint8_t seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return b;
}

// A failed decode is recorded with EXPECT_TRUE because ASSERT macros cannot be used in a function
// that returns a value. The test then runs on with whatever the fragment holds.
wire::Fragment FragmentOf(const wire::Frame& f) {
  wire::Fragment frag;
  EXPECT_TRUE(wire::DecodeFragment(f.body, &frag));
  return frag;
}

class FragmentTest : public PadTest {
 protected:
  // The far end acknowledges data fragments only while ack(n) says so, n
  // counting the data frames the desktop wrote from 1.
  void AckWhen(std::function<bool(int)> ack) {
    // The hook runs inside FakePort::Write, so the acknowledgement is already queued when the
    // write returns and costs no time on the clock. The predicate is captured by value because the
    // hook outlives this call.
    port->onWrite = [this, ack](const Bytes& written) {
      for (const wire::Frame& f : FramesIn({written})) {
        wire::Fragment frag = FragmentOf(f);
        if (frag.type != wire::kData) continue;
        // Resends raise the count too, so ack(n) sees the number of data writes, not the number of
        // distinct fragments.
        if (ack(++dataFrames))
          port->Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
      }
    };
  }
  // It runs on until a test resets it, which a test with several cases has to do before each one.
  int dataFrames = 0;
};

// The size field has two meanings: the first fragment carries the block's total, 0x0800 for 2048,
// and a later one carries its own offset, 0x0400 for 1024.
TEST_F(FragmentTest, BlockOf2048GoesOutAsTwoFragments) {
  Connect();
  Bytes block = Pattern(2048);
  ASSERT_EQ(pad->SendDataBlock(9, block.data(), 2048), 0);
  std::vector<wire::Frame> frames = Written();
  ASSERT_EQ(frames.size(), 2u);
  // Byte for byte: type 1, flags, size (total, then offset), then the data.
  Bytes first = {0x01, 0x80, 0x08, 0x00};
  first.insert(first.end(), block.begin(), block.begin() + 1024);
  Bytes second = {0x01, 0x40, 0x04, 0x00};
  second.insert(second.end(), block.begin() + 1024, block.end());
  EXPECT_EQ(frames[0].body, first);
  EXPECT_EQ(frames[1].body, second);
  EXPECT_EQ(frames[0].transId, 9);
  EXPECT_EQ(frames[1].transId, 9);
  // 10 header bytes, 4 fragment header bytes, 1024 data bytes and 2 CRC bytes make 1040.
  EXPECT_EQ(port->writes[0].size(), 1040u);
}

// Flag 0x80 marks the first fragment and 0x40 the last, so a block that fits in one fragment has
// 0xC0 and a middle fragment has 0. The 1025 row has a second fragment of a single byte at offset
// 1024.
TEST_F(FragmentTest, FragmentFlagsAndSizesForEveryShapeOfBlock) {
  struct Case {
    uint32_t length;
    std::vector<std::pair<uint8_t, uint16_t>> fragments;  // flags, size
  } cases[] = {
      {1, {{0xC0, 1}}},
      {1024, {{0xC0, 1024}}},
      {1025, {{0x80, 1025}, {0x40, 1024}}},
      {3000, {{0x80, 3000}, {0x00, 1024}, {0x40, 2048}}},
      {0xFFFF, {}},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // All cases share one connection, so the frames of the case before must go or Written() would
    // return them as well.
    port->writes.clear();
    Bytes block = Pattern(c.length);
    ASSERT_EQ(pad->SendDataBlock(5, block.data(), c.length), 0);
    std::vector<wire::Frame> frames = Written();
    // This case has no table row because it makes 64 fragments: 63 full ones cover 64512 bytes,
    // and the last carries the remaining 1023 at offset 63 * 1024.
    if (c.length == 0xFFFF) {
      ASSERT_EQ(frames.size(), 64u);
      EXPECT_EQ(FragmentOf(frames.back()).flags, 0x40);
      EXPECT_EQ(FragmentOf(frames.back()).size, 63 * 1024);
      EXPECT_EQ(FragmentOf(frames.back()).data.size(), 1023u);
      continue;
    }
    ASSERT_EQ(frames.size(), c.fragments.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(FragmentOf(frames[i]).flags, c.fragments[i].first);
      EXPECT_EQ(FragmentOf(frames[i]).size, c.fragments[i].second);
    }
  }
}

// The size field is 16 bits wide, so 0xFFFF is the longest block it can state and 0x10000 is
// refused before anything is written. An empty block succeeds, also without a write.
TEST_F(FragmentTest, LimitsAndEmptyBlocks) {
  Connect();
  Bytes big(0x10000);
  void* reply = nullptr;
  uint32_t replyLength = 0;
  EXPECT_EQ(pad->SendDataBlock(1, big.data(), 0x10000), TRANS_ERR_TOO_BIG);
  EXPECT_EQ(pad->SendCommand(big.data(), 0x10000, &reply, &replyLength), TRANS_ERR_TOO_BIG);
  EXPECT_EQ(pad->SendDataBlock(1, big.data(), 0), 0);
  EXPECT_TRUE(port->writes.empty());
  EXPECT_EQ(pad->MaxBlockSize(), 0xFFFFu);
}

TEST_F(FragmentTest, AcknowledgementWithNoMemoryFlagFailsTheSend) {
  Connect();
  // Id, size and the 0xC0 flags match what was sent, which leaves the no-memory flag as the one
  // reason for the send to fail.
  port->onWrite = [this](const Bytes& w) {
    for (const wire::Frame& f : FramesIn({w}))
      port->Send(FragmentFrame(f.transId, wire::kAck, 0xC0 | wire::kNoMemory, FragmentOf(f).size));
  };
  Bytes block = Pattern(10);
  EXPECT_EQ(pad->SendDataBlock(3, block.data(), 10), TRANS_ERR_PEER_ABORT);
}

// Silence is fatal only in the middle of a block. When the last or only fragment stays
// unacknowledged through all twelve sends, the block is reported as sent and the link stays up.
TEST_F(FragmentTest, UnacknowledgedFragmentsAreSentTwelveTimesFiveSecondsApart) {
  struct Case {
    const char* name;
    uint32_t length;
    int acked;  // data frames acknowledged before the silence
    int32_t result;
    bool connected;
  } cases[] = {
      {"middle fragment", 3000, 1, TRANS_ERR_LINK, false},
      {"last fragment counts as sent", 2048, 1, TRANS_OK, true},
      {"single fragment counts as sent", 100, 0, TRANS_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Version 1.1 never renegotiates, so all twelve sends happen.
    Connect(1, 1);
    dataFrames = 0;
    AckWhen([&](int n) { return n <= c.acked; });
    Bytes block = Pattern(c.length);
    EXPECT_EQ(pad->SendDataBlock(4, block.data(), c.length), c.result);
    EXPECT_EQ(static_cast<bool>(pad->linkState() & CTransportPAD::kConnected), c.connected);
    // With 3000 bytes and one acknowledgement this is 13 writes: the first fragment once and the
    // second twelve times. The first of those twelve is no retry, hence 11 in the counter below.
    ASSERT_EQ(port->timedWrites.size(), static_cast<size_t>(c.acked + 12));
    EXPECT_EQ(pad->m_lErrRetriesSent, 11);
    for (size_t i = c.acked + 1; i < port->timedWrites.size(); ++i) {
      // A resend must repeat the same bytes, transaction id included.
      EXPECT_EQ(port->timedWrites[i].second, port->timedWrites[c.acked].second);
      uint64_t gap = port->timedWrites[i].first - port->timedWrites[i - 1].first;
      EXPECT_GE(gap, 5000u);
      // The interval is checked between frame reads, so a read of 2000 ms may start just before it
      // ends, and time moves in steps of one empty read. With 515 ms steps the limit is 5000 +
      // 2000 + 1030 = 8030 ms.
      EXPECT_LE(gap, 5000u + 2000u + 2 * port->readTimeoutMs);
    }
    // After the twelfth send only one frame read is waited for, not another interval.
    uint64_t afterLast = clock.now - port->timedWrites.back().first;
    EXPECT_GE(afterLast, 2000u);
    EXPECT_LT(afterLast, 2000u + port->readTimeoutMs + 1);
  }
}

// The same silence that gives twelve sends under version 1.1 ends here after six writes. The
// result is a request to renegotiate, although a lone fragment would otherwise count as sent.
TEST_F(FragmentTest, RepeatedSendsReachingTheThresholdAskForRenegotiation) {
  Connect(1, 2, 57600);  // above the default Baud_Threshold
  AckWhen([](int) { return false; });
  Bytes block = Pattern(10);
  EXPECT_EQ(pad->SendDataBlock(4, block.data(), 10), TRANS_ERR_RENEGOTIATE);
  EXPECT_EQ(port->writes.size(), 6u);
}

TEST_F(FragmentTest, DataInsteadOfAnAcknowledgementAndOtherIdsAreCounted) {
  Connect();
  // Each data write draws two answers: an acknowledgement under id 9, which does not fit block 8,
  // and then data under id 8. The send still succeeds, and each counter stands at one.
  port->onWrite = [this](const Bytes& w) {
    for (const wire::Frame& f : FramesIn({w})) {
      if (FragmentOf(f).type != wire::kData) continue;
      port->Send(FragmentFrame(f.transId + 1, wire::kAck, 0xC0, FragmentOf(f).size));
      port->Send(FragmentFrame(f.transId, wire::kData, 0xC0, 2, {1, 2}));
    }
  };
  Bytes block = Pattern(10);
  EXPECT_EQ(pad->SendDataBlock(8, block.data(), 10), 0);
  EXPECT_EQ(pad->m_lErrRetriesRecvd, 1);
  EXPECT_EQ(pad->m_lErrNoAck, 1);
}

// The keep-alive at 4000 ms starts the 5000 ms interval again, so the resend cannot come before
// 9000 ms. Without the restart it would come by about 8030 ms, so the bound tells the two apart.
TEST_F(FragmentTest, PeerKeepAliveRestartsTheResendTime) {
  Connect(1, 1);
  AckWhen([](int n) { return n > 1; });  // the first send goes unanswered
  uint64_t start = clock.now;
  port->SendAt(start + 4000, FragmentFrame(8, wire::kKeepAlive, 0, 0));
  Bytes block = Pattern(10);
  ASSERT_EQ(pad->SendDataBlock(8, block.data(), 10), 0);
  ASSERT_EQ(port->timedWrites.size(), 2u);
  EXPECT_GE(port->timedWrites[1].first - start, 9000u);
}

class ReceiveTest : public FragmentTest {
 protected:
  // Everything is queued before the pad starts to read, so the frames arrive in list order with no
  // time between them.
  void Peer(std::initializer_list<Bytes> frames) {
    for (const Bytes& f : frames) port->Send(f);
  }
  // The size is passed apart from the offset because a first fragment states the block's total
  // there. The range is not checked: offset + n must lie within the block.
  Bytes Fragment(uint8_t id, uint8_t flags, uint16_t size, const Bytes& block, size_t offset,
                 size_t n) {
    return FragmentFrame(id, wire::kData, flags, size,
                         Bytes(block.begin() + offset, block.begin() + offset + n));
  }
  int32_t Receive(Bytes* out, uint16_t* id = nullptr) {
    void* data = nullptr;
    uint32_t length = 0;
    uint16_t tid = 0;
    int32_t r = pad->RecvDataBlock(&tid, &data, &length);
    // The data is copied before the buffer is given back. When no data comes, out keeps what it
    // held, so a test that reuses it must look at the result first.
    if (data) out->assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    TransReturnRcvBuf(data);
    if (id) *id = tid;
    return r;
  }
};

// Each acknowledgement echoes the flags and size of its fragment: 0x0BB8 is the total of 3000,
// then come the offsets 1024 and 2048. The last fragment has 952 data bytes, and 16 bytes of
// framing make it 968 on the wire.
TEST_F(ReceiveTest, BlockIsReassembledAndEveryFragmentAcknowledged) {
  Connect();
  Bytes block = Pattern(3000, 3);
  Peer({Fragment(20, 0x80, 3000, block, 0, 1024), Fragment(20, 0x00, 1024, block, 1024, 1024),
        Fragment(20, 0x40, 2048, block, 2048, 952)});
  Bytes got;
  uint16_t id = 0;
  ASSERT_EQ(Receive(&got, &id), 0);
  EXPECT_EQ(got, block);
  EXPECT_EQ(id, 20);
  std::vector<wire::Frame> acks = Written();
  ASSERT_EQ(acks.size(), 3u);
  EXPECT_EQ(acks[0].body, (Bytes{0x02, 0x80, 0x0B, 0xB8}));
  EXPECT_EQ(acks[1].body, (Bytes{0x02, 0x00, 0x04, 0x00}));
  EXPECT_EQ(acks[2].body, (Bytes{0x02, 0x40, 0x08, 0x00}));
  EXPECT_EQ(pad->m_lTotalBytesRecvd, 1040 + 1040 + 968);
}

// After the first fragment the next expected offset is 1024. An offset already passed is a repeat
// and is dropped, while 2048 at that point leaves a gap and fails the block.
TEST_F(ReceiveTest, RepeatedFragmentsAreCountedAndIgnoredSkippedOnesFail) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint16_t>> sent;  // flags, size; data follows the table
    int32_t result;
    int32_t repeats;
  } cases[] = {
      {"repeated first", {{0x80, 3000}, {0x80, 3000}, {0x00, 1024}, {0x40, 2048}}, TRANS_OK, 1},
      {"repeated middle", {{0x80, 3000}, {0x00, 1024}, {0x00, 1024}, {0x40, 2048}}, TRANS_OK, 1},
      {"skipped ahead", {{0x80, 3000}, {0x40, 2048}}, TRANS_ERR_SEQUENCE, 0},
  };
  Bytes block = Pattern(3000, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    for (auto [flags, size] : c.sent) {
      // A first fragment's size is the total, not a position, so its data is taken from offset 0.
      size_t offset = (flags & 0x80) ? 0 : size;
      port->Send(Fragment(30, flags, size, block, offset, std::min<size_t>(1024, 3000 - offset)));
    }
    Bytes got;
    EXPECT_EQ(Receive(&got), c.result);
    EXPECT_EQ(pad->m_lErrRetriesRecvd, c.repeats);
    if (c.result == TRANS_OK) {
      EXPECT_EQ(got, block);
    }
  }
}

// A block of 6000 bytes ends inside the fragment at offset 5120, which reaches 6144, so 144 bytes
// must be dropped; for 1500 it is 548. The row without a last flag shows that reaching the stated
// length also completes the block.
TEST_F(ReceiveTest, FragmentThatClaimsMoreThanTheBlockNeedsIsCut) {
  struct Case {
    const char* name;
    uint16_t length;
    uint8_t endFlags;  // of the fragment that reaches the end
  } cases[] = {
      {"last fragment of a block above the cache", 6000, 0x40},
      {"unflagged fragment reaching the end", 6000, 0x00},
      {"last fragment of a block the cache holds", 1500, 0x40},
  };
  // Every fragment carries a full 1024 bytes, the last one too.
  Bytes sent = Pattern(7 * 1024, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    port->Send(Fragment(80, 0x80, c.length, sent, 0, 1024));
    for (uint32_t offset = 1024; offset < c.length; offset += 1024) {
      uint8_t flags = offset + 1024 >= c.length ? c.endFlags : 0;
      port->Send(Fragment(80, flags, static_cast<uint16_t>(offset), sent, offset, 1024));
    }
    Bytes got;
    ASSERT_EQ(Receive(&got), 0);
    EXPECT_EQ(got, Bytes(sent.begin(), sent.begin() + c.length));
  }
}

TEST_F(ReceiveTest, FragmentsOfOtherBlocksAreIgnored) {
  Connect();
  Bytes block = Pattern(1500, 1);
  // A block can only begin with a first fragment, so this tail is passed over. The one under id 39
  // has the offset and flags expected next, and only its id rules it out.
  Peer({Fragment(40, 0x40, 1024, block, 1024, 476),  // the tail of an older block
        Fragment(41, 0x80, 1500, block, 0, 1024),
        Fragment(39, 0x40, 1024, block, 1024, 476),  // another id
        Fragment(41, 0x40, 1024, block, 1024, 476)});
  Bytes got;
  uint16_t id = 0;
  ASSERT_EQ(Receive(&got, &id), 0);
  EXPECT_EQ(got, block);
  EXPECT_EQ(id, 41);
}

// The abort has id 0 while the block has 50, so it takes effect whatever transaction is under way.
// The second half needs a new connection because the first abort ended the link.
TEST_F(ReceiveTest, AbortFromThePeerEndsAnyRead) {
  Bytes abort = FragmentFrame(0, wire::kAbort, 0, 0);
  Connect();
  Bytes block = Pattern(2000);
  Peer({Fragment(50, 0x80, 2000, block, 0, 1024), abort});
  Bytes got;
  EXPECT_EQ(Receive(&got), TRANS_ERR_LINK);
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);

  Connect();
  port->onWrite = [&](const Bytes&) { port->Send(abort); };
  EXPECT_EQ(pad->SendDataBlock(3, block.data(), 10), TRANS_ERR_LINK);
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
}

TEST_F(ReceiveTest, LongWaitSendsKeepAlivesAndEndsAfterTheReceiveWait) {
  Connect();
  uint64_t start = clock.now;
  Bytes got;
  EXPECT_EQ(Receive(&got), TRANS_ERR_LINK);
  EXPECT_GE(clock.now - start, 90000u);
  EXPECT_LT(clock.now - start, 90000u + 2000u + 2 * port->readTimeoutMs);
  EXPECT_FALSE(pad->linkState() & CTransportPAD::kConnected);
  // No ninth keep-alive is expected at 90 seconds, because the receive gives up there.
  ASSERT_EQ(port->timedWrites.size(), 8u);  // at 10, 20, ..., 80 seconds
  for (size_t i = 0; i < port->timedWrites.size(); ++i) {
    EXPECT_EQ(FragmentOf(FramesIn({port->timedWrites[i].second})[0]).type, wire::kKeepAlive);
    uint64_t at = port->timedWrites[i].first - start;
    EXPECT_GE(at, (i + 1) * 10000u);
    // The bounds are measured from the start and do not widen with i, so the lateness of one
    // keep-alive must not carry over into the next.
    EXPECT_LT(at, (i + 1) * 10000u + 2000u + 2 * port->readTimeoutMs);
  }
}

TEST_F(ReceiveTest, PeerKeepAliveRestartsTheWaitAndOverrideLengthensIt) {
  Connect();
  uint64_t start = clock.now;
  Bytes block = Pattern(20);
  port->SendAt(start + 80000, FragmentFrame(60, wire::kKeepAlive, 0, 0));
  // At 160 seconds the block is far past the 90-second wait, but only 80 seconds after the
  // keep-alive that restarted it.
  port->SendAt(start + 160000, Fragment(60, 0xC0, 20, block, 0, 20));
  Bytes got;
  ASSERT_EQ(Receive(&got), 0);
  EXPECT_EQ(got, block);

  // A one-shot override above the base wait lengthens the next receive only.
  pad->SetRecvTOutOverride(150);
  start = clock.now;
  // 120 seconds lies between the base wait of 90 and the override of 150. The receive after this
  // one must end before 100 seconds, which shows that the override is spent.
  port->SendAt(start + 120000, Fragment(61, 0xC0, 20, block, 0, 20));
  ASSERT_EQ(Receive(&got), 0);
  start = clock.now;
  EXPECT_EQ(Receive(&got), TRANS_ERR_LINK);
  EXPECT_LT(clock.now - start, 100000u);
}

TEST_F(ReceiveTest, CrcErrorsDuringALongWaitAskForRenegotiation) {
  Connect(1, 2, 57600);
  Bytes bad = FragmentFrame(70, wire::kKeepAlive, 0, 0);
  // Only the last CRC byte is changed, so the header still passes and the frame fails at its CRC.
  // This one error is enough to end the wait at about 45 seconds, half the usual 90.
  bad.back() ^= 0xFF;
  port->Send(bad);
  uint64_t start = clock.now;
  Bytes got;
  EXPECT_EQ(Receive(&got), TRANS_ERR_RENEGOTIATE);
  EXPECT_GE(clock.now - start, 45000u);
  EXPECT_LT(clock.now - start, 50000u);
}

TEST_F(ReceiveTest, TransactionIdLinesFollowTheDebugLevel) {
  Connect();
  // The level is set after Connect so that the exchange below is what gets logged.
  SetDebugLevel(0x20);
  std::vector<std::string> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l.text); });
  // Reply under the sent id (the second of the two the command takes).
  port->onWrite = [this](const Bytes& w) {
    for (const wire::Frame& f : FramesIn({w}))
      if (FragmentOf(f).type == wire::kData) {
        port->Send(FragmentFrame(f.transId, wire::kAck, 0xC0, FragmentOf(f).size));
        // The command logs id 3 but sends under 4. This reply under 3 must be passed over, or the
        // command would return {9, 9} instead of the three bytes that follow.
        port->Send(FragmentFrame(f.transId - 1, wire::kData, 0xC0, 2, {9, 9}));  // logged id
        port->Send(FragmentFrame(f.transId, wire::kData, 0xC0, 3, {1, 2, 3}));
      }
  };
  Bytes request = {0x10, 0x20};
  void* reply = nullptr;
  uint32_t replyLength = 0;
  ASSERT_EQ(pad->SendCommand(request.data(), 2, &reply, &replyLength), 0);
  tdlog::SetCaptureHook(nullptr);
  ASSERT_EQ(replyLength, 3u);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(reply), static_cast<uint8_t*>(reply) + 3),
            (Bytes{1, 2, 3}));
  TransReturnRcvBuf(reply);
  EXPECT_EQ(lines, std::vector<std::string>{"CmdTransID = 3"});
  EXPECT_EQ(Written()[0].transId, 4);
}

}  // namespace
}  // namespace serialtest
