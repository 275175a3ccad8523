// Arbitrary expense record bodies, lent in a buffer of exactly their size so
// that a read past the end is caught. Byte 0 is the record's attributes, the
// rest the body. What unpacks must pack again within the record buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "conduits/expense/expense_codec.h"
#include "conduits/framework/conduit_codes.h"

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
  ExpenseFields expense;
  const int32_t result = UnpackExpenseRecord(adaptor, block, &state, &expense, nullptr);
  if (result != 0 && result != kDateTranslated && result != kUnpackRecordFailed) abort();
  if (result == kUnpackRecordFailed || state.status == kStatusDeleted) return 0;
  if (expense.type > 0xFF || expense.payment > 0xFF || expense.currency > 0xFF) abort();

  std::unique_ptr<uint8_t[]> out(new uint8_t[kExpenseRecordBufferSize]);
  HandheldRecordBlock packed{};
  packed.buffer = out.get();
  packed.bufferSize = kExpenseRecordBufferSize;
  const ExpensePackOutcome outcome = PackExpenseRecord(state, expense, &packed);
  if (outcome.result != 0 || packed.dataSize > kExpenseRecordBufferSize) abort();
  // The byte fields come back as they were read.
  if (out[2] != data[3] || out[3] != data[4] || out[4] != data[5]) abort();
  return 0;
}
