#include <cstring>

#include "conduits/mail/text/mail_text.h"

size_t UnwrapLines(char* output, const char* input, size_t count) {
  if (count == 0) return 0;
  std::memcpy(output, input, count - 1);
  output[count - 1] = '\0';
  return count - 1;
}

std::string UnwrapLines(std::string_view text) {
  return std::string(text);
}
