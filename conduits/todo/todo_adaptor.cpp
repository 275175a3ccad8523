#include "conduits/todo/todo_adaptor.h"

#include "conduits/framework/category_block.h"
#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/todo_codec.h"
#include "suite/rowtab21/rowtab21.h"

namespace {

RecordState StateOf(const CToDoRecord& record) {
  RecordState state;
  record.GetRecordId(state.recordId);
  record.GetCategoryId(state.category);
  record.GetStatus(state.status);
  record.GetPrivate(state.isPrivate);
  state.archived = record.IsArchived();
  return state;
}

}  // namespace

int32_t CToDoAdaptor::PackRecord(CBaseRecord& record, HandheldRecordBlock* block) {
  auto* item = dynamic_cast<CToDoRecord*>(&record);
  if (item == nullptr || !item->IsBound() || block == nullptr) return kPackRecordFailed;
  ToDoFields fields;
  time_t due = maxDate;
  item->GetDueDate(due);
  fields.dueDate = static_cast<SyncTime>(due);
  item->GetPriority(fields.priority);
  item->GetCompleted(fields.completed);
  item->GetDescription(fields.description);
  item->GetNote(fields.note);
  const ToDoPackOutcome outcome = PackToDoRecord(StateOf(*item), fields, block);
  if (outcome.cut) NoteTextCut();
  return outcome.result;
}

int32_t CToDoAdaptor::UnpackRecord(CBaseRecord& record, HandheldRecordBlock* block) {
  auto* item = dynamic_cast<CToDoRecord*>(&record);
  if (item == nullptr || !item->IsBound() || block == nullptr) return kUnpackRecordFailed;
  RecordState state;
  ToDoFields fields;
  bool cut = false;
  const int32_t converted = UnpackToDoRecord(*this, *block, &state, &fields, &cut);
  if (converted != 0 && converted != kDateTranslated) return converted;
  if (cut) NoteTextCut();
  item->SetRecordId(state.recordId);
  item->SetCategoryId(state.category);
  item->SetArchiveBit(state.archived);
  item->SetPrivate(state.isPrivate);
  if (state.status & kStatusDeleted) return item->SetStatus(state.status);
  item->SetDueDate(fields.dueDate);
  item->SetCompleted(fields.completed);
  item->SetPriority(fields.priority);
  item->SetDescription(std::move(fields.description));
  if (const int32_t r = item->SetNote(std::move(fields.note)); r != 0) return r;
  // The status last: the content setters must not leave their own mark.
  if (const int32_t r = item->SetStatus(state.status); r != 0) return r;
  return converted;
}

int32_t CToDoAdaptor::ReadCategories(InfoBlockBuffer* block, CCategoryMgr* categories) {
  std::vector<CategorySlot> slots;
  if (const int32_t r = ReadCategoryBlock(block, &slots); r != 0) return r;
  if (categories == nullptr) return kReadCategoriesFailed;
  for (const CategorySlot& slot : slots) {
    auto category = std::make_unique<CCategory>(slot.id, slot.index, slot.name);
    category->SetNameDirty(slot.nameChanged);
    if (categories->Add(category.get()) == 0) category.release();
  }
  return 0;
}

int32_t CToDoAdaptor::WriteCategories(InfoBlockBuffer* block, CCategoryMgr* categories) {
  std::vector<CategorySlot> slots;
  if (categories != nullptr) {
    for (CCategory* c = categories->FindFirst(); c != nullptr; c = categories->FindNext()) {
      slots.push_back(CategorySlot{c->GetIndex(), c->GetID(), c->GetName(), false});
    }
  }
  return WriteCategoryBlock(block, slots);
}
