#include "conduits/mail/text/mail_text.h"

std::string NormalizeAddress(std::string_view text) {
  return std::string(text);
}
bool HasAtSign(std::string_view text) {
  return text.find('@') != std::string_view::npos;
}
std::string ExtractInternetAddress(std::string_view text) {
  return std::string(text);
}
std::string ExtractDisplayName(std::string_view text) {
  return std::string(text);
}
std::string SplitFirstAddress(std::string& list) {
  std::string item;
  item.swap(list);
  return item;
}
std::string FormatAddress(std::string_view address, std::string_view) {
  return std::string(address);
}
bool ContainsNoCase(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
std::string DecodeNativeAddress(std::string_view) {
  return {};
}
void ReplaceAllText(std::string&, std::string_view, std::string_view) {}
uint32_t SwapLong(uint32_t value) {
  return __builtin_bswap32(value);
}
uint16_t SwapShort(uint16_t value) {
  return __builtin_bswap16(value);
}
