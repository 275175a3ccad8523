// The expense application's four custom currencies: entries of 28 bytes in the
// handheld database's application-information block after the categories, and
// twelve lines in the desktop expense table's free text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kCustomCurrencyCount = 4;
inline constexpr size_t kCustomCurrencyOffset = 280;
inline constexpr size_t kCustomCurrencySize = 28;
// Field widths with the NUL: label 16, symbol 4, third text 8.
inline constexpr size_t kCurrencyLabelSize = 16;
inline constexpr size_t kCurrencySymbolSize = 4;
inline constexpr size_t kCurrencyThirdSize = 8;
inline constexpr size_t kCustomCurrenciesEnd =
    kCustomCurrencyOffset + kCustomCurrencyCount * kCustomCurrencySize;  // 392

struct CustomCurrency {
  std::string label;
  std::string symbol;
  std::string third;
};
using CustomCurrencies = std::array<CustomCurrency, kCustomCurrencyCount>;

// False when the block's `size` bytes end before the last entry. A text
// without a NUL in its field is read as the field less one byte.
bool DecodeCustomCurrencies(const uint8_t* block, size_t size, CustomCurrencies* out);
// False, with nothing written, when the room ends before the last entry. A
// text longer than its field allows (15, 3, 7) is written as its first
// characters; *cut tells whether any was.
bool EncodeCustomCurrencies(const CustomCurrencies& currencies, uint8_t* block, size_t room,
                            bool* cut);

// Label, symbol and third text of entries 0 to 3, each followed by a line feed.
std::string CurrenciesToTableString(const CustomCurrencies& currencies);
// The twelve lines back: each up to the next line feed, the last may lack
// one, missing lines are empty and lines after the twelfth are ignored.
CustomCurrencies CurrenciesFromTableString(std::string_view text);
