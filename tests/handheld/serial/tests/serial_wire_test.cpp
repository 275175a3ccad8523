// The simulated handheld's own frame codec against bytes built by hand.
#include <gtest/gtest.h>

#include "tests/handheld/serial/serial_wire.h"

namespace handheld::serialwire {
namespace {

// The body length 0x0E is a 4-byte fragment header plus the 10-byte record, and the speed 57600
// appears as 00 00 E1 00.
const Bytes kWakeupFrame = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x0E, 0x41,
                            0xF1, 0x01, 0xC0, 0x00, 0x0A, 0x01, 0x00, 0x01, 0x02,
                            0x00, 0x00, 0x00, 0x00, 0xE1, 0x00, 0xCB, 0xC8};
// The acknowledgement's size field says 10 although no data follows, so the body is only 4 bytes
// long.
const Bytes kInitAckFrame = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                             0x02, 0xA8, 0x02, 0xC0, 0x00, 0x0A, 0xE4, 0x00};

TEST(HandheldSerialWire, EncodesWakeupAndAcknowledgementAsTheTablesSay) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc(digits, 9), 0x31C3);
  Bytes record = EncodeConnectRecord({kWakeup, 0, 1, 2, 57600});
  EXPECT_EQ(EncodeFrame(0x41, EncodeFragment({kData, 0xC0, 10, record})), kWakeupFrame);
  EXPECT_EQ(EncodeFrame(0x02, EncodeFragment({kAck, 0xC0, 10, {}})), kInitAckFrame);
}

TEST(HandheldSerialWire, ScannerFindsGoodFramesAmongBadBytes) {
  // A signature broken off after two bytes must not hide the frames behind it.
  Bytes stream = {0x00, 0xBE, 0xEF, 0x11};
  Bytes badSum = kInitAckFrame;
  badSum[9] ^= 1;
  Bytes badCrc = kInitAckFrame;
  badCrc.back() ^= 1;
  // The header sum 0xB2 is right, but the length 0x0405 is 1029, one above kMaxBody, so only the
  // length check can reject this header.
  Bytes tooLong = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x04, 0x05, 0x07, 0xB2};
  for (const Bytes* part : std::initializer_list<const Bytes*>{&badSum, &badCrc, &tooLong,
                                                               &kWakeupFrame, &kInitAckFrame})
    stream.insert(stream.end(), part->begin(), part->end());
  FrameScanner scanner;
  std::vector<Frame> frames;
  // Fed a byte at a time, as a slow line delivers them.
  for (uint8_t b : stream) {
    // Single bytes make Next() stop at each incomplete signature, header and body and resume from
    // what it kept.
    scanner.Feed(&b, 1);
    for (Frame f; scanner.Next(&f);) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].transId, 0x41);
  ConnectRecord r;
  Fragment f;
  ASSERT_TRUE(DecodeFragment(frames[0].body, &f));
  ASSERT_TRUE(DecodeConnectRecord(f.data, &r));
  EXPECT_EQ(r.kind, kWakeup);
  EXPECT_EQ(r.speed, 57600u);
  EXPECT_EQ(frames[1].body, (Bytes{0x02, 0xC0, 0x00, 0x0A}));
  // Only the wrong sum and the wrong CRC count; the overlong header is skipped without being
  // counted.
  EXPECT_EQ(scanner.badFrames(), 2);
}

}  // namespace
}  // namespace handheld::serialwire
