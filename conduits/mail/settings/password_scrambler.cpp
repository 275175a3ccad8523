#include "conduits/mail/settings/password_scrambler.h"

std::string ScrambleMailPassword(std::string_view password) {
  return std::string(password);
}
std::string UnscrambleMailPassword(std::string_view stored) {
  return std::string(stored);
}
