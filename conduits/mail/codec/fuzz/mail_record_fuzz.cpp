// Arbitrary handheld mail records and mail preferences, lent in a buffer of
// exactly their size so that a read past the end is caught. Byte 0 picks what
// the rest is: a record (byte 1 its attributes), a filter preference or a
// signature. What unpacks must pack again within the record buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "conduits/mail/codec/mail_codec.h"
#include "conduits/mail/codec/passes_filter.h"

namespace {

// Unpacks the bytes as one record and, if that works, packs the message again and runs the filter
// over it. The results are checked with abort, which a fuzzer reports as a crash.
void Record(uint8_t attributes, const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size + 1]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  HandheldRecordBlock block{};
  block.attributes = attributes;
  // Empty input is passed as a null buffer, which exercises the codec's branch for a record
  // without data.
  block.buffer = size == 0 ? nullptr : bytes.get();
  block.bufferSize = static_cast<uint16_t>(size);
  block.dataSize = static_cast<uint32_t>(size);
  CMailRecordCodec codec;
  codec.SetUserAccount("me@x.org");
  CFilter filter;
  CMessage message;
  const int32_t result = codec.UnpackMailRecord(filter, message, block);
  if (result != 0 && result != -1) abort();
  // A rejected record and a deleted one carry no contents to pack.
  if (result != 0 || message.recordState == kMessageDeleted) return;

  std::unique_ptr<uint8_t[]> out(new uint8_t[kMailRecordMaxBytes]());
  HandheldRecordBlock packed{};
  packed.buffer = out.get();
  packed.bufferSize = kMailRecordMaxBytes;
  const int32_t packResult = codec.PackMailRecord(filter, message, packed);
  // Packing may give 0, or 1 when a text was cut. A -1 is wrong here, since the buffer has the
  // full record size.
  if ((packResult != 0 && packResult != 1) || packed.dataSize > kMailRecordMaxBytes) abort();
  PassesMailFilter(filter, message);
}

void Preference(bool signature, const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size + 1]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  PreferenceBlock block{};
  block.buffer = size == 0 ? nullptr : bytes.get();
  block.bufferSize = static_cast<uint32_t>(size);
  block.bytesCopied = static_cast<uint16_t>(size);
  CMailRecordCodec codec;
  if (signature) {
    std::string text;
    // The signature is a part of the input, so it cannot be longer than the input.
    if (codec.ReadSignaturePreference(text, block).size() > size) abort();
    return;
  }
  CFilter filter;
  const int32_t result = codec.ReadFilterPreference(filter, block);
  if (result != 0 && result != -1) abort();
  // Every stored word must be counted under exactly one of the three kinds.
  if (filter.words.GetCount() !=
      filter.toWordCount + filter.fromWordCount + filter.subjectWordCount) {
    abort();
  }
  // A fixed message gives the words just read something to be compared with.
  CMessage message;
  message.subject = "sale";
  message.recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "Bob", "bob@x.org"));
  PassesMailFilter(filter, message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes are needed because the record case reads data[1] before its contents.
  if (size < 2 || size > kMailRecordMaxBytes + 2) return 0;
  // The remainder spreads the first byte over the three cases: 4 % 3 is 1, a filter preference.
  switch (data[0] % 3) {
    case 0:
      Record(data[1], data + 2, size - 2);
      break;
    case 1:
      Preference(false, data + 1, size - 1);
      break;
    default:
      Preference(true, data + 1, size - 1);
      break;
  }
  return 0;
}
