// Positional texts: "%1" .. "%99" with an optional printf conversion after
// the number.
#include <cctype>
#include <optional>

#include "platform/text/format.h"

namespace platform {
namespace {

struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string_view length;  // "", "h", "hh", "l", "ll"
  char kind = 0;            // 0 = none written
  size_t consumed = 0;      // characters after the number
};

bool IsKind(char c) {
  return c == 's' || c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'c';
}

// Reads a conversion at the start of text; none when it is not complete.
Conversion ReadConversion(std::string_view text) {
  Conversion conv;
  size_t i = 0;
  while (i < text.size() && std::string_view("-+#0").find(text[i]) != std::string_view::npos) {
    conv.flags += text[i++];
  }
  auto readNumber = [&](int& into) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return;
    into = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (into < 10000) into = into * 10 + (text[i] - '0');
      ++i;
    }
  };
  readNumber(conv.width);
  if (i < text.size() && text[i] == '.') {
    ++i;
    conv.precision = 0;
    readNumber(conv.precision);
  }
  for (std::string_view len : {"ll", "hh", "l", "h"}) {
    if (text.substr(i, len.size()) == len) {
      conv.length = len;
      i += len.size();
      break;
    }
  }
  if (i >= text.size() || !IsKind(text[i])) return {};
  conv.kind = text[i];
  conv.consumed = i + 1;
  return conv;
}

// Pads a text to the width, on the left unless the '-' flag is given.
std::string Pad(std::string text, const Conversion& conv) {
  if (conv.width > 0 && text.size() < static_cast<size_t>(conv.width)) {
    std::string fill(static_cast<size_t>(conv.width) - text.size(), ' ');
    bool left = conv.flags.find('-') != std::string::npos;
    text = left ? text + fill : fill + text;
  }
  return text;
}

// The value as the length modifier narrows it.
int64_t Narrow(int64_t value, const Conversion& conv, bool isSigned) {
  if (conv.length == "ll") return value;
  if (conv.length == "hh") return isSigned ? int64_t{static_cast<int8_t>(value)} : uint8_t(value);
  if (conv.length == "h") return isSigned ? int64_t{static_cast<int16_t>(value)} : uint16_t(value);
  return isSigned ? int64_t{static_cast<int32_t>(value)} : int64_t{static_cast<uint32_t>(value)};
}

std::string FormatNumber(int64_t value, const Conversion& conv) {
  if (conv.kind == 's') return Pad(std::to_string(value), conv);
  if (conv.kind == 'c') return Pad(std::string(1, static_cast<char>(value)), conv);
  std::string conversion = "%" + conv.flags;
  if (conv.width >= 0) conversion += std::to_string(conv.width);
  if (conv.precision >= 0) conversion += "." + std::to_string(conv.precision);
  conversion += "ll";
  conversion += conv.kind;
  bool isSigned = conv.kind == 'd' || conv.kind == 'i';
  int64_t narrowed = Narrow(value, conv, isSigned);
  char buffer[128];
  // The conversion is built above from checked parts and always ends in "ll"
  // and one of d i u x X, so it takes exactly the one 64-bit argument given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = isSigned ? std::snprintf(buffer, sizeof buffer, conversion.c_str(),
                                   static_cast<long long>(narrowed))
                   : std::snprintf(buffer, sizeof buffer, conversion.c_str(),
                                   static_cast<unsigned long long>(narrowed));
#pragma GCC diagnostic pop
  return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(n, sizeof buffer - 1));
}

std::string FormatText(const std::string& text, const Conversion& conv) {
  if (conv.kind == 's' && conv.precision >= 0 &&
      text.size() > static_cast<size_t>(conv.precision)) {
    return Pad(text.substr(0, static_cast<size_t>(conv.precision)), conv);
  }
  return Pad(text, conv);
}

std::string FormatArgument(const FormatArg& arg, const Conversion& conv) {
  if (const int64_t* number = std::get_if<int64_t>(&arg)) {
    if (conv.kind == 0) return std::to_string(*number);
    return FormatNumber(*number, conv);
  }
  const std::string& text = std::get<std::string>(arg);
  return conv.kind == 0 ? text : FormatText(text, conv);
}

}  // namespace

std::string FormatPositional(std::string_view pattern, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(pattern.size());
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      ++i;
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    size_t digits = 0;
    int number = 0;
    while (digits < 2 && i + 1 + digits < pattern.size() &&
           std::isdigit(static_cast<unsigned char>(pattern[i + 1 + digits]))) {
      number = number * 10 + (pattern[i + 1 + digits] - '0');
      ++digits;
    }
    if (digits == 0 || number == 0 || static_cast<size_t>(number) > args.size()) {
      out += c;  // not a placeholder, or one without an argument: as written
      ++i;
      continue;
    }
    size_t after = i + 1 + digits;
    Conversion conv = ReadConversion(pattern.substr(after));
    out += FormatArgument(args[static_cast<size_t>(number) - 1], conv);
    i = after + conv.consumed;
  }
  return out;
}

}  // namespace platform
