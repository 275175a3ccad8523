/*
 * Converts the category part of a handheld block between raw bytes and a list of used slots.
 * Reading decodes the bytes into a CategoryAppInfo and then drops the slots without a name;
 * writing fills an empty CategoryAppInfo from the list and encodes it. The size check sits in the
 * decode and encode steps, and the block functions turn its failure into a framework result code.
 */
#include "conduits/framework/category_block.h"

#include <algorithm>
#include <cstring>

#include "conduits/framework/conduit_codes.h"
#include "shared/byte_order.h"

bool DecodeCategoryAppInfo(const uint8_t* data, size_t size, CategoryAppInfo* info) {
  if (data == nullptr || size < kCategoryAppInfoSize) return false;
  info->changedNames = ReadBe16(data);
  for (int i = 0; i < kCategoryCount; ++i) {
    const char* name =
        reinterpret_cast<const char*>(data + kCategoryNamesOffset + i * kCategoryNameSize);
    info->names[i].assign(name, strnlen(name, kCategoryNameSize - 1));
    info->ids[i] = data[kCategoryIdsOffset + i];
  }
  return true;
}

bool EncodeCategoryAppInfo(const CategoryAppInfo& info, uint8_t* data, size_t size) {
  if (data == nullptr || size < kCategoryAppInfoSize) return false;
  PutBe16(data, info.changedNames);
  // Clearing names and ids first leaves no tail of a longer old name and gives the new one its
  // NUL.
  std::memset(data + kCategoryNamesOffset, 0, kCategoryAppInfoSize - kCategoryNamesOffset);
  for (int i = 0; i < kCategoryCount; ++i) {
    const std::string& name = info.names[i];
    std::memcpy(data + kCategoryNamesOffset + i * kCategoryNameSize, name.data(),
                std::min(name.size(), kCategoryNameSize - 1));
    data[kCategoryIdsOffset + i] = info.ids[i];
  }
  return true;
}

std::vector<CategorySlot> UsedCategories(const CategoryAppInfo& info) {
  std::vector<CategorySlot> slots;
  for (int i = 0; i < kCategoryCount; ++i) {
    if (info.names[i].empty()) continue;
    // The shift binds before the mask: with changedNames 0x0004, slot 2 gives 1 and slot 3 gives
    // 0.
    slots.push_back({i, info.ids[i], info.names[i], (info.changedNames >> i & 1) != 0});
  }
  return slots;
}

int32_t ReadCategoryBlock(const InfoBlockBuffer* block, std::vector<CategorySlot>* slots) {
  if (block == nullptr || block->buffer == nullptr) return kReadCategoriesFailed;
  // Only what the read delivered counts: the block's own size when it is the smaller.
  const size_t size = std::min<size_t>(block->bufferSize, block->blockSize);
  CategoryAppInfo info;
  // On failure the caller's list is left as it was.
  if (!DecodeCategoryAppInfo(block->buffer, size, &info)) return kReadCategoriesFailed;
  *slots = UsedCategories(info);
  return 0;
}

int32_t WriteCategoryBlock(InfoBlockBuffer* block, const std::vector<CategorySlot>& slots) {
  if (block == nullptr || block->buffer == nullptr) return kPackCategoriesFailed;
  // Starts empty, so a slot missing from the list is cleared in the block. If an index comes
  // twice, the later entry wins.
  CategoryAppInfo info;
  for (const CategorySlot& slot : slots) {
    if (slot.index < 0 || slot.index >= kCategoryCount) continue;
    info.names[slot.index] = slot.name;
    info.ids[slot.index] = slot.id;
  }
  return EncodeCategoryAppInfo(info, block->buffer, block->bufferSize) ? 0 : kPackCategoriesFailed;
}
