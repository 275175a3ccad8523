#include "conduits/todo/todo_adaptor.h"

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/todo_codec.h"
#include "suite/rowtab21/rowtab21.h"

int32_t CToDoAdaptor::PackRecord(CBaseRecord& record, HandheldRecordBlock* block) {
  auto* item = dynamic_cast<CToDoRecord*>(&record);
  if (item == nullptr || !item->IsBound() || block == nullptr) return kPackRecordFailed;
  ToDoFields fields;
  // maxDate is the value that CToDoEngine::DescribeRecord prints as having no due date.
  time_t due = maxDate;
  item->GetDueDate(due);
  fields.dueDate = static_cast<SyncTime>(due);
  item->GetPriority(fields.priority);
  item->GetCompleted(fields.completed);
  item->GetDescription(fields.description);
  item->GetNote(fields.note);
  const ToDoPackOutcome outcome = PackToDoRecord(StateOfRecord(*item), fields, block);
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
  // kDateTranslated is not zero but no failure: the fields are still stored, and the code is
  // returned at the end so that the engine's FilterConvertError can log the moved date.
  if (converted != 0 && converted != kDateTranslated) return converted;
  if (cut) NoteTextCut();
  ApplyRecordState(*item, state);
  // A deleted record gets its state and status only; its content fields stay as they were.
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
  return ReadCategoryList(block, categories);
}

int32_t CToDoAdaptor::WriteCategories(InfoBlockBuffer* block, CCategoryMgr* categories) {
  return WriteCategoryList(block, categories);
}
