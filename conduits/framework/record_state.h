// The part of a desktop record that the handheld record block carries besides
// the body: id, category, status and the private and archive flags.
#pragma once

#include <cstdint>

#include "suite/rowtab21/rowtab_table.h"  // the status bits
#include "synclib/sync_records.h"

struct RecordState {
  uint32_t recordId = 0;
  int32_t category = 0;
  int32_t status = kStatusNone;
  bool isPrivate = false;
  bool archived = false;
};

// Deleted wins over changed; the category is the block's, sign-extended.
RecordState UnpackRecordState(const HandheldRecordBlock& block);
// Id, category and attributes; the data size is the body codec's.
void PackRecordState(const RecordState& state, HandheldRecordBlock* block);

// The state of a bound desktop record (a record class with a private flag).
template <typename Record>
RecordState StateOfRecord(const Record& record) {
  RecordState state;
  record.GetRecordId(state.recordId);
  record.GetCategoryId(state.category);
  record.GetStatus(state.status);
  record.GetPrivate(state.isPrivate);
  state.archived = record.IsArchived();
  return state;
}

// Id, category, archive bit and private flag; the status is the caller's to
// set last, so that the content setters leave no mark of their own.
template <typename Record>
void ApplyRecordState(Record& record, const RecordState& state) {
  record.SetRecordId(state.recordId);
  record.SetCategoryId(state.category);
  record.SetArchiveBit(state.archived);
  record.SetPrivate(state.isPrivate);
}
