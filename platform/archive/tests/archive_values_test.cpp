/*
 * Pins the byte forms that ArchiveWriter produces and ArchiveReader accepts for texts, counts and
 * little-endian integers. Two tables pair a length or a count with its expected bytes, and the
 * same rows drive writing and reading, so each side is held to fixed bytes and not just to the
 * other. The other tests feed hand-made input to the reader to fix its failure rules: a refused
 * value leaves the caller's variable alone, the error names an offset, and the first error stays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/tests/archive_bytes.h"

namespace platform {
namespace {

using testing_bytes::Bytes;

struct TextCase {
  size_t length;
  std::string prefix;
};

// The rows sit on both sides of each change of form. Up to 254 the length is one byte; from 255 it
// is FF and 16 bits, low byte first, so 300 (0x012C) gives FF 2C 01; from 0xFFFE it is FF FF FF
// and 32 bits. 0xFFFE cannot use the 16-bit form, because its bytes FF FE FF mark a wide-character
// text.
const TextCase kTextCases[] = {
    {0, Bytes({0x00})},
    {1, Bytes({0x01})},
    {254, Bytes({0xFE})},
    {255, Bytes({0xFF, 0xFF, 0x00})},
    {300, Bytes({0xFF, 0x2C, 0x01})},
    {0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
    {0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
    {0x10000, Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
};

// The letters run through a to z and start again, so a lost byte in the middle changes what
// follows, which a run of one letter would show only by its length.
std::string Body(size_t length) {
  std::string body;
  for (size_t i = 0; i < length; ++i) body.push_back(static_cast<char>('a' + i % 26));
  return body;
}

TEST(ArchiveText, WritesEachPrefixForm) {
  for (const TextCase& c : kTextCases) {
    ArchiveWriter w;
    w.PutText(Body(c.length));
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.Bytes(), c.prefix + Body(c.length)) << c.length;
  }
}

TEST(ArchiveText, ReadsEachPrefixFormAndKeepsEveryByte) {
  for (const TextCase& c : kTextCases) {
    // The four bytes after the text show that the reader stops where the length says, even for a
    // length of 0.
    const std::string bytes = c.prefix + Body(c.length) + "tail";
    ArchiveReader r(bytes);
    std::string text;
    ASSERT_TRUE(r.GetText(text)) << c.length << " " << r.Error();
    EXPECT_EQ(text, Body(c.length));
    EXPECT_EQ(r.Remaining(), 4u);
  }
  // 8-bit characters stand as they are.
  const std::string input = Bytes({0x03, 0xE9, 0x00, 0xFF});
  // Only the leading 03 sets the length: the zero byte does not end the text, and the FF inside it
  // is not taken for a longer prefix.
  ArchiveReader r(input);
  std::string text;
  ASSERT_TRUE(r.GetText(text));
  EXPECT_EQ(text, Bytes({0xE9, 0x00, 0xFF}));
}

TEST(ArchiveText, AcceptsALongerPrefixThanNeeded) {
  // "hi" carries its length 2 in 16 bits and "!" its length 1 in 32 bits. Reading both with one
  // reader also shows that each prefix is consumed whole.
  const std::string input =
      Bytes({0xFF, 0x02, 0x00, 'h', 'i', 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, '!'});
  ArchiveReader r(input);
  std::string a, b;
  ASSERT_TRUE(r.GetText(a));
  ASSERT_TRUE(r.GetText(b));
  EXPECT_EQ(a, "hi");
  EXPECT_EQ(b, "!");
}

TEST(ArchiveText, RefusesAWideCharacterText) {
  // Taken as a 16-bit length, FF FE FF would mean 65534 bytes and fail for running past the end;
  // the message expected below shows that the mark is recognised instead.
  const std::string input = Bytes({0xFF, 0xFE, 0xFF, 0x01, 'a', 0x00});
  ArchiveReader r(input);
  std::string text = "kept";
  EXPECT_FALSE(r.GetText(text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(r.Error(), "at byte 0: a wide-character text");
}

TEST(ArchiveText, EveryCutShortTextFailsCleanly) {
  for (const TextCase& c : kTextCases) {
    std::string whole = c.prefix + Body(c.length);
    // Every cut inside the prefix is tried, then at most the first 300 in the body: the 0x10000
    // row has a prefix of 7 bytes and gets cuts 0 to 306. The whole text is never among them, as
    // the loop stops below its size.
    size_t lastCut = std::min(whole.size(), c.prefix.size() + 300);
    for (size_t cut = 0; cut < lastCut; ++cut) {
      std::string shortened = whole.substr(0, cut);
      ArchiveReader r(shortened);
      std::string text = "kept";
      EXPECT_FALSE(r.GetText(text)) << c.length << " cut at " << cut;
      EXPECT_EQ(text, "kept");
      EXPECT_FALSE(r.ok());
      EXPECT_FALSE(r.Error().empty());
    }
  }
  // A 32-bit length far beyond the input is refused, not allocated.
  const std::string bytes = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'});
  ArchiveReader r(bytes);
  std::string text;
  EXPECT_FALSE(r.GetText(text));
  // The offset is where the prefix starts, not the seventh byte, where the data gives out.
  EXPECT_EQ(r.Error(), "at byte 0: a text of 4294967295 bytes runs past the end");
}

struct CountCase {
  uint32_t count;
  std::string bytes;
};

// Counts have no one-byte form: 16 bits up to 0xFFFE, else FF FF and 32 bits. 0xFFFF itself needs
// the long form, since its short bytes are the mark.
const CountCase kCountCases[] = {
    {0, Bytes({0x00, 0x00})},
    {3, Bytes({0x03, 0x00})},
    {0xFFFE, Bytes({0xFE, 0xFF})},
    {0xFFFF, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
    {0x12345678, Bytes({0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})},
};

TEST(ArchiveCount, WritesAndReadsBothForms) {
  for (const CountCase& c : kCountCases) {
    ArchiveWriter w;
    w.PutCount(c.count);
    EXPECT_EQ(w.Bytes(), c.bytes) << c.count;
    ArchiveReader r(c.bytes);
    uint32_t count = 0;
    // The second argument is the least size of one element. It is 0 here because nothing follows
    // the count, so a larger size would get the non-zero rows refused.
    ASSERT_TRUE(r.GetCount(count, 0)) << r.Error();
    EXPECT_EQ(count, c.count);
  }
}

TEST(ArchiveCount, RefusesACountTheRestCannotHold) {
  // Three elements of at least two bytes need six.
  const std::string fitsBytes = Bytes({0x03, 0x00, 1, 2, 3, 4, 5, 6});
  ArchiveReader fits(fitsBytes);
  uint32_t count = 0;
  EXPECT_TRUE(fits.GetCount(count, 2));
  EXPECT_EQ(count, 3u);

  const std::string tooManyBytes = Bytes({0x03, 0x00, 1, 2, 3, 4, 5});
  ArchiveReader tooMany(tooManyBytes);
  // A value that is not in the input shows that a refused count is not stored.
  count = 7;
  EXPECT_FALSE(tooMany.GetCount(count, 2));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(tooMany.Error(), "at byte 0: a count of 3 is more than the rest can hold");

  const std::string hugeBytes = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
  ArchiveReader huge(hugeBytes);
  EXPECT_FALSE(huge.GetCount(count, 1));

  // The mark calls for four more bytes and only three follow. With an element size of 0, the short
  // input alone can cause the failure.
  const std::string cutBytes = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x00});
  ArchiveReader cut(cutBytes);
  EXPECT_FALSE(cut.GetCount(count, 0));
}

TEST(ArchiveValues, LittleEndianIntegers) {
  ArchiveWriter w;
  w.PutU8(0xAB);
  w.PutU16(0x1234);
  w.PutU32(0x12345678);
  w.PutI32(-2);
  w.PutBytes(Bytes({0x00, 0x01}));
  // -2 becomes FE FF FF FF, and PutBytes adds its two bytes with no length before them, which is
  // why the reader has to be told 2.
  const std::string expected =
      Bytes({0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x01});
  EXPECT_EQ(w.Bytes(), expected);

  ArchiveReader r(expected);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  int32_t i32 = 0;
  std::string raw;
  // The reads must follow the order of the writes, as the bytes carry no types; && keeps that
  // order and stops at the first failure.
  ASSERT_TRUE(r.GetU8(u8) && r.GetU16(u16) && r.GetU32(u32) && r.GetI32(i32) && r.GetBytes(2, raw));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(raw, Bytes({0x00, 0x01}));
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ArchiveValues, ShortReadsFailAndTheFirstFaultStays) {
  const std::string bytes = Bytes({0x01, 0x02, 0x03});
  ArchiveReader r(bytes);
  uint32_t u32 = 99;
  // Four bytes are needed and three are there. None of them is consumed, so the offset stays 0.
  EXPECT_FALSE(r.GetU32(u32));
  EXPECT_EQ(u32, 99u);
  EXPECT_EQ(r.Error(), "at byte 0: a 32-bit value runs past the end");
  EXPECT_EQ(r.Offset(), 0u);

  // Once failed, the reader reads nothing more, even what would fit.
  uint8_t u8 = 0;
  EXPECT_FALSE(r.GetU8(u8));
  EXPECT_FALSE(r.Skip(1));
  EXPECT_FALSE(r.Fail("later"));
  EXPECT_EQ(r.Error(), "at byte 0: a 32-bit value runs past the end");

  const std::string two = Bytes({0x01, 0x02});
  // Fresh readers are needed: the failed one above would refuse these calls whatever their size.
  ArchiveReader skipper(two);
  EXPECT_FALSE(skipper.Skip(3));
  ArchiveReader field(two);
  std::string out;
  EXPECT_FALSE(field.GetBytes(3, out));
}

TEST(ArchiveValues, CallerFaultsCarryTheOffset) {
  const std::string input = Bytes({0x01, 0x02, 0x03});
  ArchiveReader r(input);
  uint16_t v = 0;
  // Moving on by two bytes first shows that Fail reports the current position and not the start.
  ASSERT_TRUE(r.GetU16(v));
  EXPECT_FALSE(r.Fail("an unknown class"));
  EXPECT_EQ(r.Error(), "at byte 2: an unknown class");
}

}  // namespace
}  // namespace platform
