/*
 * Writes and reads fixed-width text fields, counting the NUL as part of the width, so a stored
 * text has at most width - 1 characters.
 */
#include "manager/conduit/text_field.h"

#include <cstring>

bool SetTextField(char* field, size_t width, std::string_view text) {
  std::memset(field, 0, width);
  if (text.size() >= width) return false;
  // An empty view may hold a null data pointer, which memcpy must not be given.
  if (!text.empty()) std::memcpy(field, text.data(), text.size());
  return true;
}

bool IsTextTerminated(const char* field, size_t width) {
  return std::memchr(field, '\0', width) != nullptr;
}

std::string_view TextFieldView(const char* field, size_t width) {
  return std::string_view(field, strnlen(field, width));
}
