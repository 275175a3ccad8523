/*
 * Converts the four custom currencies between the handheld's fixed-width block, a CustomCurrencies
 * array and the desktop table's line-based text. Both block functions check the room once for all
 * four entries, then step through them at 280, 308, 336 and 364. The two string functions rely on
 * the same order: label, symbol, third text, entry by entry.
 */
#include "conduits/expense/expense_currencies.h"

#include <algorithm>
#include <cstring>

namespace {

// The text ends at the first NUL. Without one the last byte is dropped, so "abcd" in a 4-byte
// field reads as "abc".
std::string ReadField(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  const size_t length = nul != nullptr ? static_cast<const uint8_t*>(nul) - field : width - 1;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// Clearing the field first supplies the closing NUL and leaves no old bytes behind. "abcd" in 4
// bytes is stored as "abc" and returns true for cut.
bool WriteField(uint8_t* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  const size_t length = std::min(text.size(), width - 1);
  std::memcpy(field, text.data(), length);
  return length < text.size();
}

}  // namespace

bool DecodeCustomCurrencies(const uint8_t* block, size_t size, CustomCurrencies* out) {
  if (block == nullptr || size < kCustomCurrenciesEnd) return false;
  for (int i = 0; i < kCustomCurrencyCount; ++i) {
    const uint8_t* entry = block + kCustomCurrencyOffset + i * kCustomCurrencySize;
    CustomCurrency& c = (*out)[i];
    c.label = ReadField(entry, kCurrencyLabelSize);
    c.symbol = ReadField(entry + kCurrencyLabelSize, kCurrencySymbolSize);
    c.third = ReadField(entry + kCurrencyLabelSize + kCurrencySymbolSize, kCurrencyThirdSize);
  }
  return true;
}

bool EncodeCustomCurrencies(const CustomCurrencies& currencies, uint8_t* block, size_t room,
                            bool* cut) {
  if (block == nullptr || room < kCustomCurrenciesEnd) return false;
  bool anyCut = false;
  for (int i = 0; i < kCustomCurrencyCount; ++i) {
    uint8_t* entry = block + kCustomCurrencyOffset + i * kCustomCurrencySize;
    const CustomCurrency& c = currencies[i];
    anyCut |= WriteField(entry, kCurrencyLabelSize, c.label);
    anyCut |= WriteField(entry + kCurrencyLabelSize, kCurrencySymbolSize, c.symbol);
    anyCut |=
        WriteField(entry + kCurrencyLabelSize + kCurrencySymbolSize, kCurrencyThirdSize, c.third);
  }
  if (cut != nullptr) *cut = anyCut;
  return true;
}

std::string CurrenciesToTableString(const CustomCurrencies& currencies) {
  std::string text;
  for (const CustomCurrency& c : currencies) {
    for (const std::string* part : {&c.label, &c.symbol, &c.third}) {
      text += *part;
      text += '\n';
    }
  }
  return text;
}

CustomCurrencies CurrenciesFromTableString(std::string_view text) {
  CustomCurrencies currencies;
  for (CustomCurrency& c : currencies) {
    for (std::string* part : {&c.label, &c.symbol, &c.third}) {
      const size_t end = text.find('\n');
      part->assign(text.substr(0, end));
      // Once the input runs out the rest stays empty, so "A\nB" gives a label, a symbol and ten
      // empty texts.
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }
  return currencies;
}
