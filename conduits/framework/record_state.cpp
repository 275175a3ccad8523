/*
 * Translates between the handheld's attribute bits and the desktop status and flags. The trip
 * loses detail: an added status packs as dirty and would unpack as modified.
 */
#include "conduits/framework/record_state.h"

RecordState UnpackRecordState(const HandheldRecordBlock& block) {
  RecordState state;
  state.recordId = block.recordId;
  // The cast makes 0xFFFF come out as -1, not 65535.
  state.category = static_cast<int16_t>(block.category);
  if (block.attributes & kRecordDeleted) {
    state.status = kStatusDeleted;
  } else if (block.attributes & kRecordDirty) {
    state.status = kStatusModified;
  }
  state.isPrivate = (block.attributes & kRecordPrivate) != 0;
  state.archived = (block.attributes & kRecordArchive) != 0;
  return state;
}

void PackRecordState(const RecordState& state, HandheldRecordBlock* block) {
  block->recordId = state.recordId;
  block->category = static_cast<uint16_t>(state.category);
  uint8_t attributes = 0;
  // The status is tested bit by bit, so a deleted and modified record carries both attributes.
  if (state.status & kStatusDeleted) attributes |= kRecordDeleted;
  if (state.status & (kStatusModified | kStatusAdded)) attributes |= kRecordDirty;
  if (state.isPrivate) attributes |= kRecordPrivate;
  if (state.archived) attributes |= kRecordArchive;
  block->attributes = attributes;
}
