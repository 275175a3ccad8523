// The handheld expense record body (big-endian): the date word, the expense
// type, payment method and currency bytes, a zero byte, then texts 1 to 5,
// each NUL-terminated with single line feeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "conduits/framework/packed_date.h"
#include "conduits/framework/record_adaptor.h"
#include "conduits/framework/record_state.h"

inline constexpr size_t kExpenseRecordBufferSize = 9000;
inline constexpr size_t kExpenseFixedSize = 6;
inline constexpr int kExpenseBodyTexts = 5;

// The desktop side of an expense, texts with carriage return and line feed.
struct ExpenseFields {
  SyncTime date = maxDate;
  int32_t type = 0;
  int32_t payment = 0;
  int32_t currency = 0;
  std::array<std::string, kExpenseBodyTexts> texts;  // text 1 to text 5
};

struct ExpensePackOutcome {
  int32_t result = 0;  // 0, or kPackRecordFailed (a date the handheld cannot hold, no room)
  size_t size = 0;     // body bytes written
  bool cut = false;    // a text was cut to fit
};

// Zero-fills the `room` bytes and writes the body; the type, payment and
// currency as their low 8 bits. Every text keeps at least its NUL: an earlier
// text is cut to leave room for the NULs of the later ones.
ExpensePackOutcome PackExpenseBody(const ExpenseFields& expense, uint8_t* body, size_t room);

// Reads a body of `size` bytes through the adaptor's conversion buffer: 0,
// kDateTranslated (dated 1970 instead), kUnpackRecordFailed (shorter than its
// fixed part, a text without its NUL, a date that does not convert) or
// kNoConversionBuffer. Nothing is stored on a failure. *cut tells whether a
// text was cut to the conversion buffer.
int32_t UnpackExpenseBody(CRecordAdaptor& adaptor, const uint8_t* body, size_t size,
                          ExpenseFields* expense, bool* cut);

// The whole record: state and, unless it is deleted, the body, from the bytes
// that the read delivered (never more than the block's buffer).
int32_t UnpackExpenseRecord(CRecordAdaptor& adaptor, const HandheldRecordBlock& block,
                            RecordState* state, ExpenseFields* expense, bool* cut);
// State and body into the block's buffer; the data size counts the body.
ExpensePackOutcome PackExpenseRecord(const RecordState& state, const ExpenseFields& expense,
                                     HandheldRecordBlock* block);
