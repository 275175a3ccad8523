// Decoding what a peer sends: handshake messages, alive datagrams and host
// name datagrams, from bytes built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "transport/tcp/tcp_wire.h"
#include "transport/tcp/vnrp_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using linkserv::tcp::DecodeHandshake;
using linkserv::tcp::HandshakeView;

// Gives hand-built bytes to the decoders of handshake messages, alive datagrams and name
// datagrams, without any socket. Much of it concerns lengths: what a message claims against what
// was received. A broken argument list still leaves a handshake's command and error usable and
// only withholds the argument, whereas a name datagram that fails its checks yields no result at
// all.
TEST(HandshakeDecode, FindsArgument0x20AmongOthers) {
  // Two arguments: 0x21 of 3 bytes (padded to 4), then 0x20 of 2 bytes.
  const Bytes msg = {0x92, 0x02, 0x00, 0x04, 0, 0, 0,    0,  //
                     0x00, 0x21, 0,    0,    0, 3, 0xA1, 0xA2, 0xA3,
                     0x00, 0x00, 0x20, 0,    0, 0, 2,    0xB1, 0xB2};
  // The first argument starts at 8 and takes 6 head bytes, 3 data bytes and 1 of padding, so the
  // second starts at 18. Ignoring the padding would start it at 17 and misread its id.
  HandshakeView v;
  ASSERT_TRUE(DecodeHandshake(msg.data(), msg.size(), &v));
  EXPECT_EQ(v.command, 0x92);
  EXPECT_EQ(v.error, 4);
  ASSERT_TRUE(v.hasArg);
  ASSERT_EQ(v.argLength, 2u);
  EXPECT_EQ(v.arg[0], 0xB1);
  EXPECT_EQ(v.arg[1], 0xB2);
}

TEST(HandshakeDecode, MalformedBlocksGiveNoArgument) {
  struct Case {
    const char* name;
    Bytes msg;
    bool decodes;
    bool hasError;
    uint16_t error;
  };
  // The error needs bytes 2 and 3, so three bytes give none while seven give 4, although the head
  // of eight is incomplete. The huge length guards against wrapping: in 32 bits, offset 14 plus
  // 0xFFFFFFFF is 13, which would seem to fit.
  const Case cases[] = {
      {"empty", {}, false, false, 0},
      {"command alone", {0x90}, true, false, 0},
      {"cut in the error", {0x92, 0x01, 0x00}, true, false, 0},
      {"shorter than the head", {0x92, 0x01, 0x00, 0x04, 0, 0, 0}, true, true, 4},
      {"no arguments", {0x93, 0x00, 0, 0, 0, 0, 0, 0}, true, true, 0},
      {"count larger than present", {0x90, 0x03, 0, 0, 0, 0, 0, 0, 0x00, 0x20}, true, true, 0},
      {"length beyond the block",
       {0x90, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0, 0, 0, 9, 1, 2},
       true,
       true,
       0},
      {"huge length",
       {0x90, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 1},
       true,
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandshakeView v;
    EXPECT_EQ(DecodeHandshake(c.msg.data(), c.msg.size(), &v), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(v.command, c.msg[0]);
    }
    EXPECT_EQ(v.hasError, c.hasError);
    EXPECT_EQ(v.error, c.error);
    EXPECT_FALSE(v.hasArg);
  }
}

TEST(AliveDatagram, OnlyFourBytesWithTheMagicAndKind2) {
  struct Case {
    Bytes d;
    bool alive;
  };
  // Just the low four bits of the third byte are the kind, so 0x12 passes like 0x02; the fourth
  // byte may differ.
  const Case cases[] = {
      {{0xFA, 0xCE, 0x02, 0xFF}, true},  {{0xFA, 0xCE, 0x12, 0x00}, true},
      {{0xFA, 0xCE, 0x03, 0xFF}, false}, {{0xFA, 0xCF, 0x02, 0xFF}, false},
      {{0xFA, 0xCE, 0x02}, false},       {{0xFA, 0xCE, 0x02, 0xFF, 0x00}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkserv::tcp::IsAliveDatagram(c.d.data(), c.d.size()), c.alive)
        << testing::PrintToString(c.d);
  }
}

TEST(VnrpDecode, NameIsBoundedByTheDatagram) {
  const Bytes withNul = {0xFA, 0xDE, 0x02, 0x09, 10, 1, 2, 3, 255, 255, 0, 0, 'p', 'c', 0, 'x'};
  auto d = linkserv::vnrp::Decode(withNul.data(), withNul.size());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, 2);
  EXPECT_EQ(d->sequence, 9);
  const uint8_t address[] = {10, 1, 2, 3};
  // Compared as bytes in memory, so the check holds for either host byte order.
  EXPECT_EQ(std::memcmp(&d->addressNet, address, 4), 0);
  EXPECT_EQ(d->name, "pc");

  Bytes noNul = {0xFA, 0xDE, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  noNul.insert(noNul.end(), 300, 'n');
  // The buffer holds 312 bytes but 15 are announced, so three letters are the whole name.
  d = linkserv::vnrp::Decode(noNul.data(), 12 + 3);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "nnn");
  d = linkserv::vnrp::Decode(noNul.data(), noNul.size());
  ASSERT_TRUE(d);
  // The 300 letters present are cut to 255.
  EXPECT_EQ(d->name.size(), 255u);

  EXPECT_FALSE(linkserv::vnrp::Decode(noNul.data(), 12));  // no name byte
  Bytes wrongMagic = {0xFA, 0xDF, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0};
  EXPECT_FALSE(linkserv::vnrp::Decode(wrongMagic.data(), wrongMagic.size()));
}

}  // namespace
