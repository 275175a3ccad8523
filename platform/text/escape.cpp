/*
 * Turns text into a form that fits on one line and reads the quoted form back, so that quotes and
 * line breaks inside a value cannot end it early. EscapeText does not add the surrounding quotes,
 * which ReadQuotedText requires. Both go byte by byte, and bytes from 0x80 up pass through
 * unchanged.
 */
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace platform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> ReadQuotedText(std::string_view line, size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (size_t i = pos + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // pos moves only here, so after a failure the caller still has the starting offset.
      pos = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= line.size()) return std::nullopt;
    switch (line[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Exactly two digits are needed: "\x1f" gives 1 * 16 + 15 = 31. Adding 2 leaves i on the
        // last digit, and the loop steps past it.
        const int high = i + 1 < line.size() ? HexDigitValue(line[i + 1]) : -1;
        const int low = i + 2 < line.size() ? HexDigitValue(line[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass for a control byte
    // below 0x20.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace platform
