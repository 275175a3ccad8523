#include "manager/dialogs/users_dialog.h"

#include <cstdint>
#include <utility>

namespace {

bool IsUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// The primary weight of one byte: its kind, then its case-folded value.
std::pair<int, unsigned char> Weight(unsigned char c) {
  if (IsUpper(c)) return {2, static_cast<unsigned char>(c - 'A' + 'a')};
  if (IsLower(c)) return {2, c};
  if (IsDigit(c)) return {1, c};
  if (c < 0x80) return {0, c};
  return {3, c};
}

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

int CompareUserNames(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto wa = Weight(static_cast<unsigned char>(a[i]));
    const auto wb = Weight(static_cast<unsigned char>(b[i]));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same letters: the first difference in case decides, lower case first.
  for (size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca == cb) continue;
    if (IsLower(ca) && IsUpper(cb)) return -1;
    if (IsUpper(ca) && IsLower(cb)) return 1;
    return Sign(static_cast<int>(ca) - static_cast<int>(cb));
  }
  return 0;
}
