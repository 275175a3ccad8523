// Arbitrary to-do record bodies, lent in a buffer of exactly their size so that
// a read past the end is caught. Byte 0 is the record's attributes, the rest
// the body. What unpacks must pack again within the record buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/todo_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFF) return 0;
  static CRecordAdaptor adaptor;
  std::unique_ptr<uint8_t[]> body(new uint8_t[size - 1]);
  std::memcpy(body.get(), data + 1, size - 1);
  HandheldRecordBlock block{};
  block.attributes = data[0];
  block.buffer = body.get();
  block.bufferSize = static_cast<uint16_t>(size - 1);
  block.dataSize = static_cast<uint32_t>(size - 1);
  RecordState state;
  ToDoFields item;
  const int32_t result = UnpackToDoRecord(adaptor, block, &state, &item, nullptr);
  if (result != 0 && result != kDateTranslated && result != kUnpackRecordFailed) abort();
  if (result == kUnpackRecordFailed || state.status == kStatusDeleted) return 0;

  std::unique_ptr<uint8_t[]> out(new uint8_t[kToDoRecordBufferSize]);
  HandheldRecordBlock packed{};
  packed.buffer = out.get();
  packed.bufferSize = kToDoRecordBufferSize;
  const ToDoPackOutcome outcome = PackToDoRecord(state, item, &packed);
  if (outcome.result != 0 || packed.dataSize > kToDoRecordBufferSize) abort();
  return 0;
}
