/*
 * Translates between a creator's four characters, the 32-bit number they pack into and the
 * eight-digit key name of its entry, and checks names that must stay inside a folder. For example,
 * "memo" packs into 0x6D656D6F and its key is named 6D656D6F.
 */
#include "suite/condreg/conduit_store.h"

#include <cstdio>

#include "platform/settings/settings_store.h"

namespace condreg {

std::string ConduitsKey() {
  return std::string(platform::kSuiteKey) + "\\Conduits";
}

std::optional<uint32_t> CreatorNumber(const char* creator) {
  if (creator == nullptr) return std::nullopt;
  uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    // The range check also refuses a NUL, so a short text returns at its terminator and nothing
    // beyond it is read. creator[4] is reached only after four valid characters.
    auto c = static_cast<unsigned char>(creator[i]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    number = number << 8 | c;
  }
  if (creator[4] != '\0') return std::nullopt;
  return number;
}

std::string CreatorText(uint32_t number) {
  return {static_cast<char>(number >> 24), static_cast<char>(number >> 16 & 0xFF),
          static_cast<char>(number >> 8 & 0xFF), static_cast<char>(number & 0xFF)};
}

std::string EntryKey(uint32_t creator) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", creator);
  return ConduitsKey() + "\\" + hex;
}

std::optional<uint32_t> CreatorOfKeyName(std::string_view name) {
  if (name.size() != 8) return std::nullopt;
  uint32_t number = 0;
  for (char c : name) {
    // Lower-case digits count too, because the store matches key names regardless of case.
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<uint32_t>(digit);
  }
  // A key that no registration could have made is not an entry.
  std::string text = CreatorText(number);
  if (!CreatorNumber(text.c_str())) return std::nullopt;
  return number;
}

bool IsPlainName(std::string_view name) {
  // The length 3 makes the NUL one of the characters searched for; without it the view would end
  // in front of the NUL.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace condreg
