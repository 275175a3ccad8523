/*
 * Supplies the base adaptor's refusing defaults and the helpers that derived adaptors build on:
 * text conversion, byte swapping and category lists. PackText and UnpackText only report a cut to
 * their caller, which has to call NoteTextCut for TakeTextCut to pass it on. Each UnpackText
 * overwrites the conversion buffer, so its text must be used before the next call.
 */
#include "conduits/framework/record_adaptor.h"

#include <algorithm>
#include <new>

#include "conduits/framework/category_block.h"
#include "conduits/framework/conduit_codes.h"
#include "suite/rowtab21/rowtab_category.h"

// A failed allocation leaves null instead of throwing, and UnpackText then returns
// kNoConversionBuffer.
CRecordAdaptor::CRecordAdaptor() : conversion_(new (std::nothrow) char[kConversionBufferSize]()) {}

CRecordAdaptor::~CRecordAdaptor() = default;

int32_t CRecordAdaptor::PackRecord(CBaseRecord&, HandheldRecordBlock*) {
  return -1;
}
int32_t CRecordAdaptor::UnpackRecord(CBaseRecord&, HandheldRecordBlock*) {
  return -1;
}
int32_t CRecordAdaptor::ReadCategories(InfoBlockBuffer*, CCategoryMgr*) {
  return -1;
}
int32_t CRecordAdaptor::WriteCategories(InfoBlockBuffer*, CCategoryMgr*) {
  return -1;
}
void CRecordAdaptor::ExchangeAppInfoExtras(InfoBlockBuffer*, CBaseTable*, SyncType, FirstSyncKind) {
}

int32_t CRecordAdaptor::SwapLongs(RecordIdListBlock* block) {
  if (block == nullptr || block->ids == nullptr) return 0;
  // Never past the caller's array, whatever the next index claims.
  const uint16_t next = block->nextIndex;
  const uint16_t wanted = block->idsWanted;
  // With a next index of 5 and 3 ids wanted, only 3 are swapped.
  const uint16_t count = std::min(next, wanted);
  for (uint16_t i = 0; i < count; ++i) block->ids[i] = Swap32(block->ids[i]);
  return 0;
}

TextOutcome CRecordAdaptor::PackText(uint8_t* dest, size_t room, std::string_view text) {
  return PackLineEnds(dest, room, text);
}

int32_t CRecordAdaptor::UnpackText(std::string_view text, bool* cut) {
  if (!conversion_) return kNoConversionBuffer;
  const TextOutcome outcome = UnpackLineEnds(conversion_.get(), kConversionBufferSize, text);
  if (cut != nullptr) *cut = outcome.cut;
  return 0;
}

uint16_t CRecordAdaptor::Swap16(uint16_t value) {
  // 0x1234 becomes 0x123412 in int arithmetic, and the cast keeps 0x3412.
  return static_cast<uint16_t>(value << 8 | value >> 8);
}

uint32_t CRecordAdaptor::Swap32(uint32_t value) {
  // 0x11223344 becomes 0x44332211.
  return value << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24;
}

int32_t CRecordAdaptor::ReadCategoryList(const InfoBlockBuffer* block, CCategoryMgr* categories) {
  std::vector<CategorySlot> slots;
  if (const int32_t r = ReadCategoryBlock(block, &slots); r != 0) return r;
  if (categories == nullptr) return kReadCategoriesFailed;
  for (const CategorySlot& slot : slots) {
    auto category = std::make_unique<CCategory>(slot.id, slot.index, slot.name);
    category->SetNameDirty(slot.nameChanged);
    // The manager owns the category once Add returns 0; otherwise the unique_ptr frees it and the
    // loop goes on.
    if (categories->Add(category.get()) == 0) category.release();
  }
  return 0;
}

int32_t CRecordAdaptor::WriteCategoryList(InfoBlockBuffer* block, CCategoryMgr* categories) {
  std::vector<CategorySlot> slots;
  // Without a manager the list stays empty and the block is still written.
  if (categories != nullptr) {
    for (CCategory* c = categories->FindFirst(); c != nullptr; c = categories->FindNext()) {
      slots.push_back(CategorySlot{c->GetIndex(), c->GetID(), c->GetName(), false});
    }
  }
  return WriteCategoryBlock(block, slots);
}
