// Arbitrary application-information blocks, lent in a buffer of exactly their
// size. A block that reads must write back the same used slots.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "conduits/framework/category_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  std::memcpy(buffer.get(), data, size);
  InfoBlockBuffer block{};
  block.buffer = buffer.get();
  block.bufferSize = static_cast<uint16_t>(size);
  block.blockSize = static_cast<uint16_t>(size);
  std::vector<CategorySlot> slots;
  if (ReadCategoryBlock(&block, &slots) != 0) return 0;
  if (WriteCategoryBlock(&block, slots) != 0) abort();
  std::vector<CategorySlot> again;
  if (ReadCategoryBlock(&block, &again) != 0 || again.size() != slots.size()) abort();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (again[i].index != slots[i].index || again[i].id != slots[i].id ||
        again[i].name != slots[i].name || again[i].nameChanged) {
      abort();
    }
  }
  return 0;
}
