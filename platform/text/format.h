// Text formatting used by every deliverable: printf rules into std::string,
// and positional texts ("%1", "%2") as string tables hold them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

std::string FormatPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatPrintfV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// One argument of a positional text.
using FormatArg = std::variant<std::string, int64_t>;

// Replaces %1 .. %99 (two digits taken when present) by the arguments. A
// printf conversion written straight after the number ("%1s", "%2ld", "%3u",
// "%1-8s") is consumed and applied to the argument: flags from "-+#0", width,
// precision, length h, hh, l, ll (l is 32 bits, as the texts' long), and one
// of s d i u x X c. A number given to %s prints its decimal value; a text
// given to a number conversion prints the text (width and '-' kept). "%%"
// gives "%". A placeholder without an argument stays as written.
std::string FormatPositional(std::string_view pattern, const std::vector<FormatArg>& args);

// The text on one line: backslash, double quote, \n, \r and \t escaped as in
// C, other control bytes as \xhh (lower case); every other byte as it is.
std::string EscapeText(std::string_view text);
// 0 to 15 for a hexadecimal digit of either case, else -1.
int HexDigitValue(char c);
// The text of a double-quoted EscapeText form starting at pos (which holds
// '"'); pos moves past the closing quote. None for an unterminated text or
// an escape EscapeText does not write.
std::optional<std::string> ReadQuotedText(std::string_view line, size_t& pos);

// A string-table text filled with its arguments: a text holding "%1" is
// positional; any other is read as a printf text whose conversion n takes
// argument n. None when a conversion has no argument or is not one of s d i u
// x X c (with flags -+#0, width, precision, length h hh l ll): the caller then
// falls back to a text of its own.
std::optional<std::string> FillTableText(std::string_view text, const std::vector<FormatArg>& args);

}  // namespace platform
