/*
 * Builds the text of a desktop entry whose Exec line names one program path. The path is checked
 * first, then quoted, then escaped a second time for the value itself; a path that fails a check
 * gives null, and DesktopEntryText passes that on.
 */
#include "manager/startup/desktop_entry.h"

#include <cstdint>

namespace startup {
namespace {

// Decodes each character to its code point: C3 BC gives 3 << 6 | 0x3C = 0xFC.
bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07;
    } else {
      return false;
    }
    // The character needs extra + 1 bytes; this keeps the loop below inside the text.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Smallest code for each count of extra bytes. A lower one is an overlong form: C0 AF decodes
    // to 0x2F, below 0x80.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> ExecValueFor(std::string_view program) {
  if (program.empty() || program.front() != '/' || !IsValidUtf8(program)) return std::nullopt;
  // Quoting comes first: inside double quotes '"', '`', '$' and '\\' take a
  // backslash. Then '%' is doubled (field codes), and last the value's own
  // escaping doubles every backslash.
  std::string quoted = "\"";
  for (char c : program) {
    // Without the cast, UTF-8 bytes would be negative where char is signed and be refused as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  // So '$' ends as two backslashes and '$', and one backslash ends as four.
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::optional<std::string> DesktopEntryText(std::string_view name, std::string_view program) {
  std::optional<std::string> exec = ExecValueFor(program);
  if (!exec) return std::nullopt;
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += name;
  text += "\nExec=";
  text += *exec;
  text += '\n';
  return text;
}

}  // namespace startup
