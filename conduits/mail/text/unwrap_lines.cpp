// Mail systems break long lines at their own width. A break is taken for one
// of theirs, and joined, when its line is longer than kShortLine and the next
// line goes on with a word: a short line, a blank line, or a next line that
// starts with a number or punctuation (lists, quotes, signatures) keeps it.
#include <cstring>

#include "conduits/mail/text/mail_text.h"

namespace {

constexpr size_t kShortLine = 42;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// ASCII punctuation only: the test must not depend on the locale.
bool IsPunctuation(char c) {
  return c != '\0' && std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c) != nullptr;
}

// Whether the line starting at next (end is the terminator's index) goes on
// with a word.
bool ContinuesText(const char* input, size_t next, size_t end) {
  if (next >= end || input[next] == '\r') return false;
  size_t i = next;
  while (i < end && (input[i] == ' ' || input[i] == '\t')) ++i;
  if (i >= end) return false;
  const char c = input[i];
  return c != '\0' && c != '\r' && c != '\n' && !IsDigit(c) && !IsPunctuation(c);
}

}  // namespace

size_t UnwrapLines(char* output, const char* input, size_t count) {
  if (count == 0) return 0;
  const size_t end = count - 1;  // the terminator's place
  size_t written = 0;
  size_t lineStart = 0;
  size_t writtenAtLineStart = 0;  // a join trims blanks of its own line only
  for (size_t i = 0; i < end; ++i) {
    const char c = input[i];
    if (c != '\r') {
      output[written++] = c;
      continue;
    }
    size_t next = i + 1;
    if (next < end && input[next] == '\n') ++next;
    const bool join =
        i - lineStart > kShortLine && i + 2 < count && ContinuesText(input, next, end);
    if (!join) {
      output[written++] = c;
      if (next > i + 1) output[written++] = '\n';
      lineStart = next;
      writtenAtLineStart = written;
      i = next - 1;
      continue;
    }
    while (written > writtenAtLineStart && IsBlank(output[written - 1])) --written;
    output[written++] = ' ';
    lineStart = next;
    writtenAtLineStart = written;
    i = next - 1;
  }
  output[written] = '\0';
  return written;
}

std::string UnwrapLines(std::string_view text) {
  std::string input(text);
  std::string output(text.size() + 1, '\0');
  const size_t length = UnwrapLines(output.data(), input.c_str(), input.size() + 1);
  output.resize(length);
  return output;
}
