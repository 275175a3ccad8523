// Arbitrary texts from mail systems and handhelds through every helper. The
// body is lent to UnwrapLines in a buffer of exactly its count, and its
// output in one of the same size, so that a read or write past either end is
// caught. A recipient list must get shorter at every split.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "conduits/mail/text/mail_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::unique_ptr<char[]> input(new char[size]);
  std::unique_ptr<char[]> output(new char[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(input.get(), data, size);
  const size_t length = UnwrapLines(output.get(), input.get(), size);
  if (size > 0 && (length >= size || output[length] != '\0')) abort();
  if (size == 0 && length != 0) abort();

  std::string list = text;
  while (true) {
    const size_t before = list.size();
    const std::string item = SplitFirstAddress(list);
    if (item.empty()) break;
    if (list.size() >= before) abort();
    FormatAddress(ExtractInternetAddress(item), ExtractDisplayName(item));
  }
  NormalizeAddress(text);
  DecodeNativeAddress(text);
  ContainsNoCase(text, text.substr(0, size / 2));

  std::string replaced = text;
  ReplaceAllText(replaced, "\n", "\r\n");
  ReplaceAllText(replaced, "\r\n", "\n");
  return 0;
}
