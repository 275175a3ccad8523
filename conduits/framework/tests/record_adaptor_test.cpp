/*
 * These tests pin down the text, byte-order and record-attribute conversions that handheld records
 * pass through. The adaptor cases treat CRecordAdaptor as a text converter with one conversion
 * buffer, which UnpackText overwrites on each call, while PackText and the swaps are static and
 * need no instance. The state cases drive UnpackRecordState and PackRecordState from tables of
 * attribute bytes, and the two directions are not exact inverses.
 */
#include "conduits/framework/record_adaptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conduits/framework/record_state.h"

namespace {

TEST(RecordAdaptor, BaseConvertsNothing) {
  CRecordAdaptor adaptor;
  InfoBlockBuffer info{};
  EXPECT_EQ(adaptor.ReadCategories(&info, nullptr), -1);
  EXPECT_EQ(adaptor.WriteCategories(&info, nullptr), -1);
}

TEST(RecordAdaptor, UnpackTextFillsTheConversionBuffer) {
  CRecordAdaptor adaptor;
  ASSERT_NE(adaptor.ConversionBuffer(), nullptr);
  // The buffer is already an empty string before the first unpack.
  EXPECT_EQ(adaptor.ConversionBuffer()[0], '\0');
  // Starting from true shows that a successful call clears the flag rather than leaving it alone.
  bool cut = true;
  ASSERT_EQ(adaptor.UnpackText("a\nb", &cut), 0);
  EXPECT_FALSE(cut);
  EXPECT_STREQ(adaptor.ConversionBuffer(), "a\r\nb");

  // 8191 characters and the NUL fill it exactly; one more is cut.
  const std::string full(8191, 'x');
  ASSERT_EQ(adaptor.UnpackText(full, &cut), 0);
  EXPECT_FALSE(cut);
  EXPECT_EQ(std::string(adaptor.ConversionBuffer()), full);
  // Cutting is not an error: the call still returns 0, and only the flag tells that the last
  // character was lost.
  ASSERT_EQ(adaptor.UnpackText(full + "y", &cut), 0);
  EXPECT_TRUE(cut);
  EXPECT_EQ(std::string(adaptor.ConversionBuffer()), full);
}

TEST(RecordAdaptor, PackTextCountsItsNul) {
  uint8_t out[8] = {};
  const TextOutcome outcome = CRecordAdaptor::PackText(out, sizeof out, "a\r\nb");
  // Four characters shrink to three when the carriage return goes, and the NUL makes four.
  EXPECT_EQ(outcome.written, 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{'a', '\n', 'b', 0}));
}

TEST(RecordAdaptor, Swaps) {
  EXPECT_EQ(CRecordAdaptor::Swap16(0x1234), 0x3412);
  EXPECT_EQ(CRecordAdaptor::Swap32(0x12345678), 0x78563412u);
}

TEST(RecordAdaptor, SwapLongsStaysInsideTheIdArray) {
  CRecordAdaptor adaptor;
  std::vector<uint32_t> ids = {0x01020304, 0x0A0B0C0D, 0xDEADBEEF};
  RecordIdListBlock block{};
  // The third id lies outside the two wanted, so it acts as a guard that must keep its value.
  block.idsWanted = 2;
  block.nextIndex = 2;
  block.ids = ids.data();
  EXPECT_EQ(adaptor.SwapLongs(&block), 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x04030201, 0x0D0C0B0A, 0xDEADBEEF}));

  // A next index beyond the array the caller gave never reaches past it.
  block.nextIndex = 3;
  // Swapping is done in place, so this second call restores the first two ids.
  EXPECT_EQ(adaptor.SwapLongs(&block), 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x01020304, 0x0A0B0C0D, 0xDEADBEEF}));

  block.ids = nullptr;
  EXPECT_EQ(adaptor.SwapLongs(&block), 0);
  EXPECT_EQ(adaptor.SwapLongs(nullptr), 0);
}

struct AttributeCase {
  uint8_t attributes;
  int32_t status;
  bool isPrivate;
  bool archived;
};

// Deleted wins over modified when both bits are set, as in 0xC0. The last row, 0xD8, is 0x80,
// 0x40, 0x10 and 0x08 together.
TEST(RecordState, AttributesUnpackToStatusAndFlags) {
  const AttributeCase cases[] = {
      {0x00, kStatusNone, false, false},    {0x40, kStatusModified, false, false},
      {0x80, kStatusDeleted, false, false}, {0xC0, kStatusDeleted, false, false},
      {0x10, kStatusNone, true, false},     {0x08, kStatusNone, false, true},
      {0xD8, kStatusDeleted, true, true},
  };
  for (const AttributeCase& c : cases) {
    HandheldRecordBlock block{};
    block.recordId = 0x00ABCDEF;
    block.category = 0xFFFF;
    block.attributes = c.attributes;
    const RecordState state = UnpackRecordState(block);
    // The int conversion makes a failure print a number, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(state.status, c.status) << int{c.attributes};
    EXPECT_EQ(state.isPrivate, c.isPrivate);
    EXPECT_EQ(state.archived, c.archived);
    EXPECT_EQ(state.recordId, 0x00ABCDEFu);
    EXPECT_EQ(state.category, -1);  // sign-extended
  }
}

// Added and modified both pack to 0x40, and pending packs to 0x00 like no status, so the packed
// byte cannot tell these apart again.
TEST(RecordState, StatusPacksToAttributes) {
  const AttributeCase cases[] = {
      {0x00, kStatusNone, false, false},    {0x40, kStatusModified, false, false},
      {0x40, kStatusAdded, false, false},   {0x80, kStatusDeleted, false, false},
      {0x00, kStatusPending, false, false}, {0x18, kStatusNone, true, true},
  };
  for (const AttributeCase& c : cases) {
    RecordState state;
    state.recordId = 77;
    state.category = 5;
    state.status = c.status;
    state.isPrivate = c.isPrivate;
    state.archived = c.archived;
    HandheldRecordBlock block{};
    PackRecordState(state, &block);
    EXPECT_EQ(block.attributes, c.attributes) << c.status;
    EXPECT_EQ(uint32_t{block.recordId}, 77u);
    EXPECT_EQ(uint16_t{block.category}, 5);
  }
}

}  // namespace
