// The stored form of the mail password in sync.ini: 32 groups "#n" (n 0 to
// 255), the password's first 32 bytes mixed with a fixed pseudo-random
// stream and moved by a fixed permutation. It hides the password from a
// glance, nothing more: the file's mode is what keeps it private.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kScrambledBytes = 32;

// Empty for an empty password; characters beyond the 32nd are not stored.
std::string ScrambleMailPassword(std::string_view password);
// Empty for a text that is empty or does not start with '#'.
std::string UnscrambleMailPassword(std::string_view stored);

// The generator (state * 214013 + 2531011, bits 16 to 30 of the new state),
// its seed and the position table, for tests that check the stored bytes.
inline constexpr uint32_t kScramblerSeed = 0x5EED7A4Du;
inline constexpr std::array<uint8_t, kScrambledBytes> kScramblerPositions = {
    17, 4,  29, 11, 0,  22, 8,  31, 14, 2,  25, 19, 6, 28, 10, 1,
    21, 13, 30, 5,  24, 9,  16, 27, 3,  20, 12, 26, 7, 18, 23, 15};
