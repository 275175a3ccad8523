#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/dialogs/users_dialog.h"

namespace {

TEST(UserNameOrder, ComparesWithoutRegardToCaseThenLowerCaseFirst) {
  struct Case {
    std::string a, b;
    int result;
  };
  const std::vector<Case> cases = {
      {"alice", "Bob", -1},  // case does not decide the order of letters
      {"Alice", "bob", -1},
      {"bob", "Bob", -1},  // equal letters: lower case first
      {"Bob", "bob", 1},
      {"Bob", "Bob", 0},
      {"Bo", "Bob", -1},  // a start comes first
      {"", "a", -1},
      {"", "", 0},
      {"Zed", "9lives", 1},  // digits before letters
      {"9lives", "_x", 1},   // symbols before digits
      {"{x}", "0", -1},      // also those after the letters in ASCII
      {"Ann Lee", "Ann_Lee", -1},
      {"Zed", "\xc3\x84rger", -1},  // beyond ASCII after the letters
      {"aB", "Ab", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(CompareUserNames(c.a, c.b), c.result);
    EXPECT_EQ(CompareUserNames(c.b, c.a), -c.result);
  }
}

TEST(UserNameOrder, SortsTheSameWhateverTheOrderGiven) {
  const std::vector<std::string> sorted = {"_team", "2nd",   "alice", "Alice",       "ALICE",
                                           "Bob",   "bobby", "Carl",  "\xc3\x89mile"};
  std::vector<std::string> names = sorted;
  std::reverse(names.begin(), names.end());
  std::rotate(names.begin(), names.begin() + 3, names.end());
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareUserNames(a, b) < 0; });
  EXPECT_EQ(names, sorted);
}

}  // namespace
