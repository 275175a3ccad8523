#include "manager/identity/password.h"

#include <algorithm>
#include <array>
#include <cstring>

// Every value of the encoding lives here; the simulated handheld encodes with
// this same file, so any change here changes what both sides store.
namespace {

constexpr size_t kShortFormMaxChars = 4;
constexpr size_t kMixTableBytes = 64;

// Table bytes come from fixed expressions rather than written-out lists, so
// that a test can rebuild them independently.
constexpr std::array<uint8_t, kEncodedPasswordBytes> MakeShortTable() {
  std::array<uint8_t, kEncodedPasswordBytes> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 37 + 0x5D);
  return t;
}
constexpr std::array<uint8_t, kMixTableBytes> MakeMixTable() {
  std::array<uint8_t, kMixTableBytes> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>((i * 113 + 0x2B) ^ 0x96);
  return t;
}
constexpr auto kShortTable = MakeShortTable();
constexpr auto kMixTable = MakeMixTable();

// Where each of the four mixing rounds starts in the buffer.
constexpr std::array<size_t, 4> kRoundStarts = {0, 13, 22, 7};

uint8_t RotateLeft(uint8_t value, unsigned by) {
  by &= 7;
  return by == 0 ? value : static_cast<uint8_t>((value << by) | (value >> (8 - by)));
}

void EncodeShort(uint8_t* buffer, size_t length) {
  std::memset(buffer + length, 0, kEncodedPasswordBytes - length);
  const size_t start = (length * 7 + buffer[0]) % kEncodedPasswordBytes;
  for (size_t i = 0; i < kEncodedPasswordBytes; ++i)
    buffer[i] ^= kShortTable[(start + i) % kEncodedPasswordBytes];
}

// Appends altered copies of the text's beginning until the buffer is full;
// each copy is shifted by three times the length reached when it begins.
void Stretch(uint8_t* buffer, size_t length) {
  size_t filled = length;
  while (filled < kEncodedPasswordBytes) {
    const size_t copy = std::min(length, kEncodedPasswordBytes - filled);
    for (size_t j = 0; j < copy; ++j)
      buffer[filled + j] = static_cast<uint8_t>(buffer[j] + filled * 3);
    filled += copy;
  }
}

void MixRound(uint8_t* buffer, size_t start) {
  auto at = [&](size_t offset) -> uint8_t& {
    return buffer[(start + offset) % kEncodedPasswordBytes];
  };
  // Read before the round changes them.
  const size_t table = (at(0) + 2u * at(1)) % kMixTableBytes;
  const unsigned rotation = (at(2) ^ at(3)) % 8;
  for (size_t i = 0; i < kEncodedPasswordBytes; ++i)
    at(i) ^= RotateLeft(kMixTable[(table + i) % kMixTableBytes], rotation);
}

}  // namespace

void EncodePassword(uint8_t buffer[kEncodedPasswordBytes]) {
  const size_t length = strnlen(reinterpret_cast<const char*>(buffer), kEncodedPasswordBytes);
  if (length <= kShortFormMaxChars) {
    EncodeShort(buffer, length);
    return;
  }
  Stretch(buffer, length);
  for (size_t start : kRoundStarts) MixRound(buffer, start);
}

bool MatchPassword(const uint8_t* stored, const char* typed) {
  if (!stored || !typed) return false;
  const size_t length = strnlen(typed, kMaxPasswordChars + 1);
  if (length > kMaxPasswordChars) return false;
  uint8_t buffer[kEncodedPasswordBytes] = {};
  std::memcpy(buffer, typed, length);
  EncodePassword(buffer);
  return std::memcmp(buffer, stored, kEncodedPasswordBytes) == 0;
}
