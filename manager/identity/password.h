// The handheld's password encoding: a typed text of at most 31 characters
// becomes the 32 bytes that the handheld keeps as its password. The desktop
// and the simulated handheld use this one function, so both sides agree.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kEncodedPasswordBytes = 32;
inline constexpr size_t kMaxPasswordChars = 31;

// The buffer holds a NUL-terminated text (at most 31 characters); it is
// replaced by the text's encoded form.
void EncodePassword(uint8_t buffer[kEncodedPasswordBytes]);
// Encodes typed and compares all 32 bytes with stored; false when either is
// null or typed is longer than 31 characters.
bool MatchPassword(const uint8_t* stored, const char* typed);
