/*
 * Converts between ExpenseFields and the handheld's record bytes. The two record functions handle
 * the state and the data size and pass the body to the two body functions, which walk the fixed
 * part and then the five texts with a running offset. Packing reports through ExpensePackOutcome,
 * while unpacking returns a code and fills its outputs.
 */
#include "conduits/expense/expense_codec.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/line_ends.h"
#include "shared/byte_order.h"

ExpensePackOutcome PackExpenseBody(const ExpenseFields& expense, uint8_t* body, size_t room) {
  ExpensePackOutcome outcome;
  // The smallest body is 6 fixed bytes plus 5 NULs, 11 in all.
  if (body == nullptr || room < kExpenseFixedSize + kExpenseBodyTexts) {
    outcome.result = kPackRecordFailed;
    return outcome;
  }
  // This precedes the date check, so a date that fails to pack still leaves the buffer zeroed.
  std::memset(body, 0, room);
  uint16_t date = 0;
  if (PackDateField(expense.date, &date) != 0) {
    outcome.result = kPackRecordFailed;
    return outcome;
  }
  PutBe16(body, date);
  // Each cast keeps only the low byte: a type of 300 is written as 44.
  body[2] = static_cast<uint8_t>(expense.type);
  body[3] = static_cast<uint8_t>(expense.payment);
  body[4] = static_cast<uint8_t>(expense.currency);
  body[5] = 0;
  size_t at = kExpenseFixedSize;
  for (int i = 0; i < kExpenseBodyTexts; ++i) {
    // Holds back one byte for each later text. With room 11, text 1 gets 11 - 6 - 4 = 1 byte, just
    // its NUL, and text 2 then gets 11 - 7 - 3 = 1.
    const size_t laterNuls = kExpenseBodyTexts - 1 - i;
    const TextOutcome text =
        CRecordAdaptor::PackText(body + at, room - at - laterNuls, expense.texts[i]);
    at += text.written;
    outcome.cut = outcome.cut || text.cut;
  }
  outcome.size = at;
  return outcome;
}

int32_t UnpackExpenseBody(CRecordAdaptor& adaptor, const uint8_t* body, size_t size,
                          ExpenseFields* expense, bool* cut) {
  if (body == nullptr || size < kExpenseFixedSize) return kUnpackRecordFailed;
  std::array<std::string_view, kExpenseBodyTexts> raw;
  size_t at = kExpenseFixedSize;
  // All five texts are located before any is converted, so a missing NUL fails early. The views
  // point into body, which must stay unchanged until the loop below is done.
  for (std::string_view& text : raw) {
    if (!TakeBodyText(body, size, &at, &text)) return kUnpackRecordFailed;
  }
  SyncTime date = 0;
  const int32_t dateResult = UnpackDateField(ReadBe16(body), &date);
  if (dateResult != 0 && dateResult != kDateTranslated) return dateResult;

  // Filled locally and moved out only when every text has converted, so a failure leaves the
  // caller's expense alone.
  ExpenseFields read;
  read.date = date;
  read.type = body[2];
  read.payment = body[3];
  read.currency = body[4];
  bool anyCut = false;
  for (int i = 0; i < kExpenseBodyTexts; ++i) {
    bool textCut = false;
    if (const int32_t r = adaptor.UnpackText(raw[i], &textCut); r != 0) return r;
    // Copied at once, because the next UnpackText uses the same conversion buffer.
    read.texts[i].assign(adaptor.ConversionBuffer());
    anyCut = anyCut || textCut;
  }
  *expense = std::move(read);
  if (cut != nullptr) *cut = anyCut;
  return dateResult;
}

int32_t UnpackExpenseRecord(CRecordAdaptor& adaptor, const HandheldRecordBlock& block,
                            RecordState* state, ExpenseFields* expense, bool* cut) {
  *state = UnpackRecordState(block);
  // Returns with expense and cut unwritten, so callers must initialise them and look at the state
  // first.
  if (state->status == kStatusDeleted) return 0;
  // If the record has 200 bytes but the buffer holds 120, only 120 are parsed.
  const size_t size = std::min<size_t>(block.dataSize, block.bufferSize);
  return UnpackExpenseBody(adaptor, block.buffer, size, expense, cut);
}

ExpensePackOutcome PackExpenseRecord(const RecordState& state, const ExpenseFields& expense,
                                     HandheldRecordBlock* block) {
  PackRecordState(state, block);
  const ExpensePackOutcome outcome = PackExpenseBody(expense, block->buffer, block->bufferSize);
  // A failed pack leaves a data size of 0, though the state has already been written to the block.
  block->dataSize = outcome.result == 0 ? static_cast<uint32_t>(outcome.size) : 0;
  return outcome;
}
