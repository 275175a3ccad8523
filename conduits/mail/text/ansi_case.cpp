#include "conduits/mail/text/ansi_case.h"

char AnsiToLower(char c) {
  return c;
}
char AnsiToUpper(char c) {
  return c;
}
std::string AnsiLower(std::string_view text) {
  return std::string(text);
}
bool AnsiEqualNoCase(std::string_view a, std::string_view b) {
  return a == b;
}
