// The text rules of the provider: Windows-1252 to and from UTF-8 (by table,
// so results never depend on the locale or iconv), line ends, unfolded header
// texts, bounded copies and file names that are safe to create.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mailsys {

// Invalid UTF-8 and characters that Windows-1252 lacks become '?'.
std::string Utf8ToWindows1252(std::string_view utf8);
// The five bytes Windows-1252 leaves undefined map to the C1 controls of the
// same value, so that every byte comes back unchanged.
std::string Windows1252ToUtf8(std::string_view text);

// Every CR, LF or CR LF becomes CR LF; NUL bytes are dropped.
std::string ToCrLf(std::string_view text);
// Every CR LF or lone CR becomes LF.
std::string ToLf(std::string_view text);
// A header text on one line: line breaks with the blanks around them, tabs
// and NULs become one space; blanks at both ends are trimmed.
std::string UnfoldHeader(std::string_view text);
// At most limit bytes.
std::string Cut(std::string_view text, size_t limit);

// A name for a file of ours taken from mail: the last part after any '/' or
// '\\', without control bytes, ".." sequences or leading dots, cut to 200
// bytes; "attachment" when nothing is left.
std::string CleanFileName(std::string_view name);

}  // namespace mailsys
