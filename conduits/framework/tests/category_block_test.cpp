/*
 * Checks the conversion between the raw category part of an application block and a list of
 * category slots, in both directions. Blocks are built byte by byte and wrapped in an
 * InfoBlockBuffer, so the expected layout does not depend on the code under test. Reading must
 * skip empty slots and end names at 15 characters; writing must replace the whole category part
 * and leave the application bytes alone. Blocks too short for that part are refused in both
 * directions.
 */
#include "conduits/framework/category_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conduits/framework/conduit_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An 800-byte application block laid out by hand: mask at 0, names at
// 2 + 16i, ids at 258 + i, application bytes after 274.
Bytes HandBlock(uint16_t mask) {
  Bytes b(800, 0);
  // The mask is stored high byte first: 0x8002 becomes 0x80, 0x02.
  b[0] = static_cast<uint8_t>(mask >> 8);
  b[1] = static_cast<uint8_t>(mask);
  for (size_t i = 274; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

// n decides whether a NUL is stored: 8 for "Unfiled" includes it, while 16 fills the field and
// leaves none.
void PutName(Bytes& b, int i, const char* name, size_t n) {
  std::memcpy(&b[2 + 16 * i], name, n);
}

// The block points into the vector's own storage, so it must be made again after the vector is
// resized. Capacity and delivered size are separate fields and can be tested apart.
InfoBlockBuffer BlockOver(Bytes& b, uint16_t delivered) {
  InfoBlockBuffer block{};
  block.bufferSize = static_cast<uint16_t>(b.size());
  block.blockSize = delivered;
  block.buffer = b.data();
  return block;
}

TEST(CategoryBlock, ReadsUsedSlotsWithIdsAndRenamedBits) {
  Bytes b = HandBlock(0x8002);  // category 1 and category 15 renamed
  PutName(b, 0, "Unfiled", 8);
  PutName(b, 1, "Business", 9);
  PutName(b, 15, "Last", 5);
  b[258 + 0] = 0;
  b[258 + 1] = 0x11;
  b[258 + 2] = 0x99;  // id of an empty slot: ignored
  b[258 + 15] = 0xF5;
  InfoBlockBuffer block = BlockOver(b, 800);
  std::vector<CategorySlot> slots;
  ASSERT_EQ(ReadCategoryBlock(&block, &slots), 0);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].index, 0);
  EXPECT_EQ(slots[0].name, "Unfiled");
  EXPECT_FALSE(slots[0].nameChanged);
  EXPECT_EQ(slots[1].index, 1);
  EXPECT_EQ(slots[1].id, 0x11);
  EXPECT_EQ(slots[1].name, "Business");
  EXPECT_TRUE(slots[1].nameChanged);
  EXPECT_EQ(slots[2].index, 15);
  EXPECT_EQ(slots[2].id, 0xF5);
  EXPECT_TRUE(slots[2].nameChanged);
}

TEST(CategoryBlock, SixteenFullNamesWithoutNulReadAsFifteen) {
  Bytes b = HandBlock(0xFFFF);
  for (int i = 0; i < 16; ++i) {
    std::string name(16, static_cast<char>('A' + i));
    PutName(b, i, name.data(), 16);
    b[258 + i] = static_cast<uint8_t>(i + 100);
  }
  CategoryAppInfo info;
  ASSERT_TRUE(DecodeCategoryAppInfo(b.data(), 274, &info));
  EXPECT_EQ(info.changedNames, 0xFFFF);
  for (int i = 0; i < 16; ++i) {
    // The sixteenth character is given up for the terminator, so a full field cannot run on into
    // the next name.
    EXPECT_EQ(info.names[i], std::string(15, static_cast<char>('A' + i))) << i;
    EXPECT_EQ(info.ids[i], i + 100);
  }
}

TEST(CategoryBlock, ShortOrMissingBlocksAreRefused) {
  Bytes b = HandBlock(0);
  PutName(b, 0, "Unfiled", 8);
  CategoryAppInfo info;
  // 273 bytes lack just the last id; 274 is the smallest size accepted.
  EXPECT_FALSE(DecodeCategoryAppInfo(b.data(), 273, &info));
  EXPECT_TRUE(DecodeCategoryAppInfo(b.data(), 274, &info));

  std::vector<CategorySlot> slots;
  InfoBlockBuffer block = BlockOver(b, 273);  // the handheld's block is one byte short
  EXPECT_EQ(ReadCategoryBlock(&block, &slots), kReadCategoriesFailed);
  block = BlockOver(b, 800);
  // The block claims 800 bytes delivered but has room for only 273, so both sizes have to be
  // checked.
  block.bufferSize = 273;
  EXPECT_EQ(ReadCategoryBlock(&block, &slots), kReadCategoriesFailed);
  block.buffer = nullptr;
  EXPECT_EQ(ReadCategoryBlock(&block, &slots), kReadCategoriesFailed);
  EXPECT_TRUE(slots.empty());
}

TEST(CategoryBlock, WritesNamesIdsAndAZeroMaskAndKeepsTheRest) {
  Bytes b = HandBlock(0xFFFF);
  PutName(b, 3, "Stale", 6);  // a slot the manager no longer has: cleared
  b[258 + 3] = 0x33;
  const Bytes before = b;
  InfoBlockBuffer block = BlockOver(b, 800);
  // Slot 0 is marked as renamed, yet the mask is written as 0. Index 16 has no place in the block
  // and is left out without failing the call.
  const std::vector<CategorySlot> slots = {
      {0, 0x00, "Unfiled", true},
      {2, 0x12, "Twenty characters!!!", false},
      {15, 0xFE, "Personal", false},
      {16, 0x55, "Out of range", false},
  };
  ASSERT_EQ(WriteCategoryBlock(&block, slots), 0);

  Bytes expected = before;
  std::memset(&expected[0], 0, 274);
  std::memcpy(&expected[2 + 16 * 0], "Unfiled", 7);
  std::memcpy(&expected[2 + 16 * 2], "Twenty characte", 15);  // 15 characters, then NUL
  std::memcpy(&expected[2 + 16 * 15], "Personal", 8);
  expected[258 + 2] = 0x12;
  expected[258 + 15] = 0xFE;
  EXPECT_EQ(b, expected);

  b.resize(273);
  const Bytes shortBefore = b;
  block = BlockOver(b, 273);
  EXPECT_EQ(WriteCategoryBlock(&block, slots), kPackCategoriesFailed);
  // The refusal comes before the first byte is changed.
  EXPECT_EQ(b, shortBefore);
  block.buffer = nullptr;
  EXPECT_EQ(WriteCategoryBlock(&block, slots), kPackCategoriesFailed);
}

}  // namespace
