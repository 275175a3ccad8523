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
