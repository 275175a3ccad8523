/*
 * Converts mail text between Windows-1252 and UTF-8, evens out line ends, and trims header texts
 * and file names to a usable form. The functions keep no state and build a new string from a view.
 * Both conversions share one table for bytes 0x80 to 0x9F: one indexes it by byte, the other
 * searches it by code point. Bad input doesn't fail; it is replaced, dropped or cut.
 */
#include "suite/mailsys/text_forms.h"

#include <cstdint>

namespace mailsys {
namespace {

// Code points of 0x80 to 0x9F; undefined bytes keep their own value.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough, because the values come from a single byte or the 16-bit table. The euro
// sign 0x20AC becomes E2 82 AC.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Outside 0x80 to 0x9F byte and code point are equal. Within it the position in the table gives
// the byte: 0x20AC is entry 0, hence 0x80.
char FromCodePoint(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    if (extra < 0) {
      out += '?';
      ++i;
      continue;
    }
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three bytes
    // to follow.
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= utf8.size()) {
        valid = false;
        break;
      }
      auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = cp << 6 | (c & 0x3F);
    }
    // The smallest code point each length may carry. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += '?';
      // Only one byte is skipped, so a good character right after a broken start isn't lost. A
      // cut-off E2 82 gives two question marks.
      ++i;
      continue;
    }
    out += FromCodePoint(cp);
    i += extra + 1;
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    PutUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
  }
  return out;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') continue;
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string UnfoldHeader(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    bool space = c == '\r' || c == '\n' || c == '\t' || c == ' ' || c == '\0';
    if (space) {
      blank = true;
      continue;
    }
    // The space is written only once another character follows, so blanks at either end leave
    // nothing.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string Cut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

std::string CleanFileName(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string out;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    out += c;
  }
  // Repeated until none is left, since removing one pair can join the dots around it: "a....b"
  // becomes "a..b", then "ab".
  for (size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 2);
  size_t lead = out.find_first_not_of(". ");
  out = lead == std::string::npos ? std::string() : out.substr(lead);
  out = out.substr(0, 200);
  return out.empty() ? "attachment" : out;
}

}  // namespace mailsys
