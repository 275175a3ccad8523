// The text fields of the conduit records. A text that does not fit its field
// with its NUL leaves the field empty rather than cut: a cut folder or key
// would name another place.
#pragma once

#include <cstddef>
#include <string_view>

// Zeroes the field, then copies text when it is shorter than width. False when
// the field was left empty because the text did not fit.
bool SetTextField(char* field, size_t width, std::string_view text);
template <size_t N>
bool SetTextField(char (&field)[N], std::string_view text) {
  return SetTextField(field, N, text);
}

// True when the field holds its NUL within its width.
bool IsTextTerminated(const char* field, size_t width);
template <size_t N>
bool IsTextTerminated(const char (&field)[N]) {
  return IsTextTerminated(field, N);
}

// The text of a field, never reading past it: an unterminated field gives its
// whole width.
std::string_view TextFieldView(const char* field, size_t width);
template <size_t N>
std::string_view TextFieldView(const char (&field)[N]) {
  return TextFieldView(field, N);
}
