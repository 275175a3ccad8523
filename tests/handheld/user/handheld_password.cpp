/*
 * Copies the text into a zero-filled buffer and encodes the whole buffer in place, so a short text
 * is padded with zeros.
 */
#include "tests/handheld/user/handheld_password.h"

#include <cstring>

#include "manager/identity/password.h"

namespace handheld {

Bytes HandheldPassword(const std::string& text) {
  if (text.size() > kMaxPasswordChars) return {};
  uint8_t buffer[kEncodedPasswordBytes] = {};
  std::memcpy(buffer, text.data(), text.size());
  EncodePassword(buffer);
  return Bytes(buffer, buffer + kEncodedPasswordBytes);
}

}  // namespace handheld
