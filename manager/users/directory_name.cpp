/*
 * Derives a short folder name from an account name and offers the two steps that make it unique:
 * appending a number and comparing without regard to case. The functions keep no state and touch
 * no files.
 */
#include "manager/users/directory_name.h"

#include <algorithm>

namespace users {
namespace {

// A stem has at most 7 characters, six and the initial, which leaves room for one digit within the
// 8 of a numbered name.
constexpr size_t kStemLength = 6;
constexpr size_t kNumberedLength = 8;

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string DirectoryNameStem(std::string_view name) {
  // A name is a C text: a NUL would cut the folder's path where the stored
  // name goes on.
  name = name.substr(0, name.find('\0'));
  std::string_view s = name.substr(0, name.find_first_of(kNameStopCharacters));
  size_t blank = s.find(' ');
  if (blank != std::string_view::npos) s = s.substr(blank + 1);
  std::string out(s.substr(0, kStemLength));
  if (blank != std::string_view::npos && !name.empty() &&
      kNameStopCharacters.find(name.front()) == std::string_view::npos) {
    out += name.front();
  }
  // "Mary Ann Jones" has become "Ann JoM" here and is cut to "Ann".
  if (size_t cut = out.find(' '); cut != std::string::npos) out.resize(cut);
  return out.empty() ? std::string(1, '0') : out;
}

std::string NumberedDirectoryName(std::string_view name, unsigned n) {
  std::string number = std::to_string(n);
  // The min keeps the subtraction from wrapping for numbers longer than 8 digits; those are
  // written whole, with nothing of the name.
  size_t keep = kNumberedLength - std::min(number.size(), kNumberedLength);
  return std::string(name.substr(0, keep)) + number;
}

// Names of different length are unequal. Only A to Z are folded, so other bytes must match
// exactly.
bool SameDirectoryName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace users
