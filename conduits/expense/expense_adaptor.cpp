/*
 * Moves expenses between table records and handheld blocks, with ExpenseFields as the form in
 * between: the codec handles the bytes, and this class reads and sets the record's fields.
 * Categories go straight to the shared list functions. Custom currencies travel one way per run,
 * and exchanged_ remembers what the block held afterwards.
 */
#include "conduits/expense/expense_adaptor.h"

#include <algorithm>

#include "conduits/expense/expense_codec.h"
#include "conduits/framework/conduit_codes.h"
#include "suite/rowtab21/rowtab21.h"

int32_t CExpenseAdaptor::PackRecord(CBaseRecord& record, HandheldRecordBlock* block) {
  auto* expense = dynamic_cast<CExpenseRecord*>(&record);
  if (expense == nullptr || !expense->IsBound() || block == nullptr) return kPackRecordFailed;
  ExpenseFields fields;
  // Preset, so that a GetDate that stores nothing still leaves a defined date to pack.
  time_t date = maxDate;
  expense->GetDate(date);
  fields.date = static_cast<SyncTime>(date);
  expense->GetType(fields.type);
  expense->GetPaymentMethod(fields.payment);
  expense->GetCurrency(fields.currency);
  // The record numbers its texts from 1 and the array from 0, so texts[0] holds text 1.
  for (int i = 0; i < kExpenseBodyTexts; ++i) expense->GetText(i + 1, fields.texts[i]);
  const ExpensePackOutcome outcome = PackExpenseRecord(StateOfRecord(*expense), fields, block);
  // A cut text is noted but is not a failure; the result comes from the codec unchanged.
  if (outcome.cut) NoteTextCut();
  return outcome.result;
}

int32_t CExpenseAdaptor::UnpackRecord(CBaseRecord& record, HandheldRecordBlock* block) {
  auto* expense = dynamic_cast<CExpenseRecord*>(&record);
  if (expense == nullptr || !expense->IsBound() || block == nullptr) return kUnpackRecordFailed;
  RecordState state;
  ExpenseFields fields;
  bool cut = false;
  const int32_t converted = UnpackExpenseRecord(*this, *block, &state, &fields, &cut);
  // A translated date is still usable, so the record is stored in full and the code is returned at
  // the end to tell the caller.
  if (converted != 0 && converted != kDateTranslated) return converted;
  if (cut) NoteTextCut();
  ApplyRecordState(*expense, state);
  // A deleted record takes only its state; the content fields already in the table record stay as
  // they are.
  if (state.status & kStatusDeleted) return expense->SetStatus(state.status);
  expense->SetDate(fields.date);
  expense->SetType(fields.type);
  expense->SetPaymentMethod(fields.payment);
  expense->SetCurrency(fields.currency);
  for (int i = 0; i < kExpenseBodyTexts; ++i) {
    if (const int32_t r = expense->SetText(i + 1, std::move(fields.texts[i])); r != 0) return r;
  }
  // The status last: the content setters must not leave their own mark.
  if (const int32_t r = expense->SetStatus(state.status); r != 0) return r;
  return converted;
}

int32_t CExpenseAdaptor::ReadCategories(InfoBlockBuffer* block, CCategoryMgr* categories) {
  return ReadCategoryList(block, categories);
}

int32_t CExpenseAdaptor::WriteCategories(InfoBlockBuffer* block, CCategoryMgr* categories) {
  return WriteCategoryList(block, categories);
}

void CExpenseAdaptor::ExchangeAppInfoExtras(InfoBlockBuffer* block, CBaseTable* mainTable,
                                            SyncType syncType, FirstSyncKind firstSync) {
  if (block == nullptr || block->buffer == nullptr || mainTable == nullptr) return;
  // Only the bytes the handheld gave go back to it.
  const size_t size = std::min<size_t>(block->blockSize, block->bufferSize);
  // A block too short for all the currency entries ends the exchange with the table, the block and
  // exchanged_ untouched.
  if (size < kCustomCurrenciesEnd) return;
  if (firstSync == FIRST_SYNC_HANDHELD || syncType == SYNC_DESKTOP_OVERWRITES) {
    const CustomCurrencies desktop = CurrenciesFromTableString(mainTable->GetTableString());
    // The block is decoded again after encoding, so exchanged_ holds what the handheld will get,
    // not what the table's text said.
    if (!EncodeCustomCurrencies(desktop, block->buffer, size, nullptr)) return;
    CustomCurrencies written;
    DecodeCustomCurrencies(block->buffer, size, &written);
    exchanged_ = written;
    return;
  }
  CustomCurrencies handheld;
  // Decoding comes before SetTableString, so a block that does not decode cannot replace the
  // desktop's currencies.
  if (!DecodeCustomCurrencies(block->buffer, size, &handheld)) return;
  mainTable->SetTableString(CurrenciesToTableString(handheld));
  exchanged_ = handheld;
}
