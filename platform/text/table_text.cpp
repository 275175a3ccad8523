// Table texts come from language libraries that another party may have
// written: a text is filled only when every conversion in it has an argument
// of a kind it can take, so no text can make the formatter read past them.
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace platform {
namespace {

// A positional text holds "%1" outside "%%".
bool IsPositional(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '1') return true;
    if (text[i + 1] == '%') ++i;
  }
  return false;
}

constexpr std::string_view kDigits = "0123456789";

// The first position from at on whose character is not in the set.
size_t SkipAny(std::string_view text, size_t at, std::string_view set) {
  size_t end = text.find_first_not_of(set, at);
  return end == std::string_view::npos ? text.size() : end;
}

// A printf text as a positional one, conversion n taking argument n ("%-5s"
// becomes "%01-5s"), so that no conversion ever reads a missing or mistyped
// argument. None when a conversion has no argument or is not one of the
// kinds s d i u x X c with flags -+#0, width, precision and length h hh l ll.
std::optional<std::string> PrintfAsPositional(std::string_view text, size_t argCount) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += "%%";
      ++i;
      continue;
    }
    size_t j = SkipAny(text, i + 1, "-+#0");
    j = SkipAny(text, j, kDigits);
    if (j < text.size() && text[j] == '.') j = SkipAny(text, j + 1, kDigits);
    if (j < text.size() && (text[j] == 'h' || text[j] == 'l')) {
      ++j;
      if (j < text.size() && text[j] == text[j - 1]) ++j;  // hh, ll
    }
    if (j >= text.size() || std::string_view("sdiuxXc").find(text[j]) == std::string_view::npos) {
      return std::nullopt;
    }
    if (++used > argCount || used > 99) return std::nullopt;
    out += '%';
    out += static_cast<char>('0' + used / 10);  // two digits: a width must not join the number
    out += static_cast<char>('0' + used % 10);
    out.append(text.substr(i + 1, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::optional<std::string> FillTableText(std::string_view text,
                                         const std::vector<FormatArg>& args) {
  if (IsPositional(text)) return FormatPositional(text, args);
  std::optional<std::string> positional = PrintfAsPositional(text, args.size());
  if (!positional) return std::nullopt;
  return FormatPositional(*positional, args);
}

}  // namespace platform
