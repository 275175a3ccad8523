// Letter case of Windows-1252 text from a fixed table, so that comparisons and
// lower-casing of mail texts never depend on the process's locale. The
// letters are A-Z, the accented capitals 0xC0-0xDE (not 0xD7, the
// multiplication sign) and the three that live elsewhere in the code page:
// 0x8A/0x9A (S caron), 0x8C/0x9C (OE), 0x8E/0x9E (Z caron) and 0x9F/0xFF
// (Y diaeresis). 0xDF (sharp s) and 0xB5 (micro) have no other case.
#pragma once

#include <string>
#include <string_view>

char AnsiToLower(char c);
char AnsiToUpper(char c);
std::string AnsiLower(std::string_view text);
// Equal letter for letter in lower case.
bool AnsiEqualNoCase(std::string_view a, std::string_view b);
