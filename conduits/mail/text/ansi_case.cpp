/*
 * Maps single bytes between cases by fixed offsets, and builds the text functions on that mapping
 * byte by byte, so a text keeps its length.
 */
#include "conduits/mail/text/ansi_case.h"

#include <cstdint>

namespace {

uint8_t LowerByte(uint8_t c) {
  // 0xC0 + 0x20 = 0xE0. Without the exception 0xD7 would become 0xF7, the division sign.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
      return c + 0x10;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

uint8_t UpperByte(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  switch (c) {
    case 0x9A:
    case 0x9C:
    case 0x9E:
      return c - 0x10;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

}  // namespace

char AnsiToLower(char c) {
  // Where char is signed, 0xC0 would be negative and miss the ranges without the cast.
  return static_cast<char>(LowerByte(static_cast<uint8_t>(c)));
}

char AnsiToUpper(char c) {
  return static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
}

std::string AnsiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AnsiToLower(c);
  return lower;
}

bool AnsiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AnsiToLower(a[i]) != AnsiToLower(b[i])) return false;
  }
  return true;
}
