#include "manager/identity/password.h"

#include <cstring>

// Stand-in until the encoding lands.
void EncodePassword(uint8_t buffer[kEncodedPasswordBytes]) {
  (void)buffer;
}

bool MatchPassword(const uint8_t* stored, const char* typed) {
  if (!stored || !typed || std::strlen(typed) > kMaxPasswordChars) return false;
  uint8_t buffer[kEncodedPasswordBytes] = {};
  std::memcpy(buffer, typed, std::strlen(typed));
  EncodePassword(buffer);
  return std::memcmp(buffer, stored, kEncodedPasswordBytes) == 0;
}
