/*
 * Copies text between the two line-end forms in one forward scan, always keeping a byte for the
 * NUL, and finds NUL-terminated texts inside a record body.
 */
#include "conduits/framework/line_ends.h"

#include <cstring>

TextOutcome PackLineEnds(uint8_t* dest, size_t room, std::string_view text) {
  if (room == 0) return {0, true};
  size_t out = 0;
  size_t in = 0;
  for (; in < text.size(); ++in) {
    if (text[in] == '\r') continue;
    // With room 4, "a\r\nbc" fills three bytes with a, line feed and b, then the NUL; c is left
    // over, so the result is 4 and cut.
    if (out == room - 1) break;
    dest[out++] = static_cast<uint8_t>(text[in]);
  }
  dest[out] = 0;
  bool cut = false;
  // Leftover carriage returns would have been dropped anyway, so they do not count as a cut.
  for (; in < text.size() && !cut; ++in) cut = text[in] != '\r';
  return {out + 1, cut};
}

TextOutcome UnpackLineEnds(char* dest, size_t room, std::string_view text) {
  if (room == 0) return {0, true};
  size_t out = 0;
  size_t in = 0;
  for (; in < text.size(); ++in) {
    const size_t need = text[in] == '\n' ? 2 : 1;
    if (out + need > room - 1) break;
    if (need == 2) dest[out++] = '\r';
    dest[out++] = text[in];
  }
  dest[out] = 0;
  return {out + 1, in < text.size()};
}

bool TakeBodyText(const uint8_t* body, size_t size, size_t* offset, std::string_view* text) {
  // Also keeps size - *offset below from wrapping.
  if (*offset >= size) return false;
  const void* nul = std::memchr(body + *offset, 0, size - *offset);
  if (nul == nullptr) return false;
  const size_t length = static_cast<const uint8_t*>(nul) - (body + *offset);
  *text = std::string_view(reinterpret_cast<const char*>(body + *offset), length);
  *offset += length + 1;
  return true;
}
