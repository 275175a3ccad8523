/*
 * Converts to-do items between the desktop's fields and the handheld's packed record body, in both
 * directions. Packing fills the caller's buffer from front to back and reports the bytes used.
 * Unpacking first locates both texts in the raw bytes, then converts the date and the texts, and
 * hands the item over only once all of it has succeeded. The record functions wrap the body with
 * the record's state and take their limits from the block.
 */
#include "conduits/framework/todo_codec.h"

#include <algorithm>
#include <cstring>

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/line_ends.h"
#include "conduits/framework/packed_date.h"
#include "shared/byte_order.h"

ToDoPackOutcome PackToDoBody(const ToDoFields& item, uint8_t* body, size_t room) {
  ToDoPackOutcome outcome;
  // The two extra bytes are the NULs of two empty texts, so with a fixed part of 3 the smallest
  // room is 5.
  if (body == nullptr || room < kToDoFixedSize + 2) {
    outcome.result = kPackRecordFailed;
    return outcome;
  }
  std::memset(body, 0, room);
  uint16_t due = 0;
  if (PackDateField(item.dueDate, &due) != 0) {
    outcome.result = kPackRecordFailed;
    return outcome;
  }
  PutBe16(body, due);
  // A completed item of priority 1 gives 0x81. The mask keeps a priority above 127 from touching
  // the completed flag.
  body[2] = static_cast<uint8_t>((item.completed ? 0x80 : 0) | (item.priority & 0x7F));
  size_t at = kToDoFixedSize;
  // The description is offered one byte less than remains, which is held back for the note's NUL.
  // In a room of 5 it gets 1 byte and the note still has 1.
  const TextOutcome description =
      CRecordAdaptor::PackText(body + at, room - at - 1, item.description);
  at += description.written;
  const TextOutcome note = CRecordAdaptor::PackText(body + at, room - at, item.note);
  at += note.written;
  outcome.size = at;
  outcome.cut = description.cut || note.cut;
  return outcome;
}

namespace {

// Both texts pass through the adaptor's one conversion buffer, so each is copied out before the
// next is converted. The cut flag is only ever raised here, so a cut description stays reported
// after a whole note.
int32_t UnpackInto(CRecordAdaptor& adaptor, std::string_view text, std::string* out, bool* cut) {
  bool textCut = false;
  if (const int32_t result = adaptor.UnpackText(text, &textCut); result != 0) return result;
  out->assign(adaptor.ConversionBuffer());
  *cut = *cut || textCut;
  return 0;
}

}  // namespace

int32_t UnpackToDoBody(CRecordAdaptor& adaptor, const uint8_t* body, size_t size, ToDoFields* item,
                       bool* cut) {
  bool anyCut = false;
  if (body == nullptr || size < kToDoFixedSize) return kUnpackRecordFailed;
  size_t at = kToDoFixedSize;
  std::string_view description;
  std::string_view note;
  // Each call moves the position past its text, so the description must be taken before the note.
  if (!TakeBodyText(body, size, &at, &description) || !TakeBodyText(body, size, &at, &note)) {
    return kUnpackRecordFailed;
  }
  SyncTime due = 0;
  const int32_t dateResult = UnpackDateField(ReadBe16(body), &due);
  // A translated date is no failure: the item is still filled, and the code is returned at the end
  // in place of 0.
  if (dateResult != 0 && dateResult != kDateTranslated) return dateResult;
  // Filled aside, so a text that fails to convert leaves the caller's item as it was.
  ToDoFields read;
  read.dueDate = due;
  read.completed = (body[2] & 0x80) != 0;
  read.priority = body[2] & 0x7F;
  if (const int32_t r = UnpackInto(adaptor, description, &read.description, &anyCut); r != 0) {
    return r;
  }
  if (const int32_t r = UnpackInto(adaptor, note, &read.note, &anyCut); r != 0) return r;
  *item = std::move(read);
  if (cut != nullptr) *cut = anyCut;
  return dateResult;
}

int32_t UnpackToDoRecord(CRecordAdaptor& adaptor, const HandheldRecordBlock& block,
                         RecordState* state, ToDoFields* item, bool* cut) {
  *state = UnpackRecordState(block);
  // For a deleted record the item and the cut flag are left untouched although the answer is 0, so
  // callers must look at the state first.
  if (!BodyIsKept(*state)) return 0;
  // The data size may exceed what the buffer holds: 5000 bytes announced in a buffer of 4480 are
  // read as 4480.
  const size_t size = std::min<size_t>(block.dataSize, block.bufferSize);
  return UnpackToDoBody(adaptor, block.buffer, size, item, cut);
}

ToDoPackOutcome PackToDoRecord(const RecordState& state, const ToDoFields& item,
                               HandheldRecordBlock* block) {
  PackRecordState(state, block);
  const ToDoPackOutcome outcome = PackToDoBody(item, block->buffer, block->bufferSize);
  block->dataSize = outcome.result == 0 ? static_cast<uint32_t>(outcome.size) : 0;
  return outcome;
}
