/*
 * Turns a password into a fixed number of '#'-prefixed decimal groups and back. Both directions
 * start a generator from the same seed and draw one mask per password position, so the draws must
 * stay in the same order. The position table decides which group holds which character, and must
 * name each slot once.
 */
#include "conduits/mail/settings/password_scrambler.h"

#include <climits>
#include <cstdlib>

#include "platform/text/format.h"

namespace {

// The runtime generator the stored form was defined with; ours, so that the
// form never depends on the C library's rand.
class Generator {
 public:
  explicit Generator(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    // Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_;
};

// atoi of one group, held at the 32-bit limits instead of overflowing.
int32_t GroupValue(std::string_view group) {
  const std::string text(group);
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

std::string ScrambleMailPassword(std::string_view password) {
  if (password.empty()) return {};
  std::array<uint8_t, kScrambledBytes> out{};
  Generator generator(kScramblerSeed);
  for (size_t j = 0; j < kScrambledBytes; ++j) {
    const uint8_t byte = j < password.size() ? static_cast<uint8_t>(password[j]) : 0;
    const uint8_t mask = static_cast<uint8_t>(generator.Next());
    // The sum wraps in a byte: 255 is stored as 0, and unscrambling takes 0 - 1 back to a low byte
    // of 255.
    out[kScramblerPositions[j]] = static_cast<uint8_t>((byte ^ mask) + 1);
  }
  std::string stored;
  for (uint8_t value : out) stored += platform::FormatPrintf("#%u", unsigned{value});
  return stored;
}

std::string UnscrambleMailPassword(std::string_view stored) {
  if (stored.empty() || stored.front() != '#') return {};
  std::array<int32_t, kScrambledBytes> values{};
  std::string_view rest = stored.substr(1);
  for (size_t i = 0; i < kScrambledBytes; ++i) {
    const size_t next = rest.find('#');
    values[i] = GroupValue(rest.substr(0, next));
    // The last group has no '#' after it; groups beyond the fixed number are ignored.
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  std::string password;
  Generator generator(kScramblerSeed);
  for (size_t i = 0; i < kScrambledBytes; ++i) {
    const uint32_t mask = generator.Next();
    password += static_cast<char>(
        static_cast<uint8_t>((static_cast<uint32_t>(values[kScramblerPositions[i]]) - 1) ^ mask));
  }
  // Scrambling pads with zero bytes, so the first one ends the password; a password that fills
  // every position has none and is returned whole.
  return password.substr(0, password.find('\0'));
}
