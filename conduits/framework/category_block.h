// The category part at the start of a handheld application-information block
// (big-endian): the changed-name mask (bit i for category i), 16 names of 16
// bytes (NUL-terminated, at most 15 characters; empty marks a free slot), then
// one id byte per category. The bytes after it belong to the application and
// are never touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "synclib/sync_records.h"

inline constexpr int kCategoryCount = 16;
inline constexpr size_t kCategoryNameSize = 16;
inline constexpr size_t kCategoryNamesOffset = 2;
inline constexpr size_t kCategoryIdsOffset =
    kCategoryNamesOffset + kCategoryCount * kCategoryNameSize;
inline constexpr size_t kCategoryAppInfoSize = kCategoryIdsOffset + kCategoryCount;  // 274

struct CategoryAppInfo {
  uint16_t changedNames = 0;
  std::array<std::string, kCategoryCount> names;  // at most 15 characters each
  std::array<uint8_t, kCategoryCount> ids{};
};

// One used slot, as the category manager takes it.
struct CategorySlot {
  int index = 0;
  uint8_t id = 0;
  std::string name;
  bool nameChanged = false;
};

// False when the data is shorter than the category part. A name without a NUL
// in its 16 bytes is read as its first 15.
bool DecodeCategoryAppInfo(const uint8_t* data, size_t size, CategoryAppInfo* info);
// False, with nothing written, when the room is shorter than the category part.
// Longer names are written as their first 15 characters.
bool EncodeCategoryAppInfo(const CategoryAppInfo& info, uint8_t* data, size_t size);

// The used slots in index order, each name-changed flag from its mask bit.
std::vector<CategorySlot> UsedCategories(const CategoryAppInfo& info);

// The block as the handheld gave it: 0, or kReadCategoriesFailed without a
// buffer or when the block read is shorter than the category part.
int32_t ReadCategoryBlock(const InfoBlockBuffer* block, std::vector<CategorySlot>* slots);
// Writes the slots (an index outside 0..15 is skipped) with the mask 0 over the
// category part of the block's buffer: 0, or kPackCategoriesFailed without a
// buffer or with a buffer shorter than the category part.
int32_t WriteCategoryBlock(InfoBlockBuffer* block, const std::vector<CategorySlot>& slots);
