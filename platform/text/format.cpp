/*
 * Formats by printf rules into a std::string in two passes, one to measure and one to write, with
 * the variadic form handing its arguments to the va_list form.
 */
#include "platform/text/format.h"

#include <cstdio>

namespace platform {

std::string FormatPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatPrintfV(format, args);
  va_end(args);
  return out;
}

std::string FormatPrintfV(const char* format, va_list args) {
  va_list measure;
  // vsnprintf uses up the list it is given, so each pass needs its own copy.
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  // The extra byte takes the terminating zero and is trimmed off after writing.
  std::string out(static_cast<size_t>(length) + 1, '\0');
  va_list write;
  va_copy(write, args);
  std::vsnprintf(out.data(), out.size(), format, write);
  va_end(write);
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace platform
