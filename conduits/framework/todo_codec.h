// The handheld to-do record body (big-endian): the due date word, a byte with
// the completed flag in bit 7 and the priority in bits 6..0, then the
// description and the note, each NUL-terminated with single line feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conduits/framework/packed_date.h"
#include "conduits/framework/record_adaptor.h"
#include "conduits/framework/record_state.h"

inline constexpr size_t kToDoRecordBufferSize = 4480;
inline constexpr size_t kToDoFixedSize = 3;

// The desktop side of a to-do item, texts with carriage return and line feed.
struct ToDoFields {
  SyncTime dueDate = maxDate;
  int32_t priority = 1;
  bool completed = false;
  std::string description;
  std::string note;
};

struct ToDoPackOutcome {
  int32_t result = 0;  // 0, or kPackRecordFailed (a date the handheld cannot hold, no room)
  size_t size = 0;     // body bytes written
  bool cut = false;    // a text was cut to fit
};

// Zero-fills the `room` bytes and writes the body. The note always keeps at
// least its NUL: the description is cut first.
ToDoPackOutcome PackToDoBody(const ToDoFields& item, uint8_t* body, size_t room);

// Reads a body of `size` bytes through the adaptor's conversion buffer: 0,
// kDateTranslated (the item is dated 1970), kUnpackRecordFailed (shorter than
// its fixed part, a text without its NUL, a date that does not convert) or
// kNoConversionBuffer. *cut tells whether a text was cut to the buffer.
int32_t UnpackToDoBody(CRecordAdaptor& adaptor, const uint8_t* body, size_t size, ToDoFields* item,
                       bool* cut);

// The whole record: state and, unless it is deleted, the body, from the bytes
// that the read delivered (never more than the block's buffer).
int32_t UnpackToDoRecord(CRecordAdaptor& adaptor, const HandheldRecordBlock& block,
                         RecordState* state, ToDoFields* item, bool* cut);
// State and body into the block's buffer; the data size counts the body.
ToDoPackOutcome PackToDoRecord(const RecordState& state, const ToDoFields& item,
                               HandheldRecordBlock* block);
