#include "manager/dialogs/users_dialog.h"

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

}  // namespace

int CompareUserNames(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto wa = Weight(static_cast<unsigned char>(a[i]));
    const auto wb = Weight(static_cast<unsigned char>(b[i]));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Equal weights leave only letters that differ in case: the first such
  // difference decides, lower case first.
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return IsLower(static_cast<unsigned char>(a[i])) ? -1 : 1;
  }
  return 0;
}
