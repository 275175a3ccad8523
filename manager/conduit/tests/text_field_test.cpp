// A text that does not fit its field with its NUL leaves the field empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "manager/conduit/text_field.h"

namespace {

TEST(TextField, FitsOnlyWithItsNul) {
  // In a field of 4, abc and its NUL fit exactly, while abcd leaves four zero bytes.
  const struct {
    const char* text;
    bool copied;
    const char* field;
  } cases[] = {
      {"", true, ""},      {"a", true, "a"},        {"abc", true, "abc"},
      {"abcd", false, ""}, {"abcdefgh", false, ""},
  };
  for (auto c : cases) {
    char field[4];
    std::memset(field, 'x', sizeof field);  // what was there before
    EXPECT_EQ(SetTextField(field, c.text), c.copied) << c.text;
    // The zero tail also checks that no x survives behind a short text.
    char expected[4] = {};
    std::memcpy(expected, c.field, std::strlen(c.field));
    EXPECT_EQ(std::memcmp(field, expected, sizeof field), 0) << c.text;
  }
}

TEST(TextField, TerminationIsLookedForWithinTheFieldOnly) {
  struct {
    char field[4];
    char after[4];
  } bytes;
  // The first NUL lies at offset 5, inside after. A search that ran past the 4 bytes of field
  // would report a terminated text and give abcde.
  std::memcpy(bytes.field, "abcd", 4);
  std::memcpy(bytes.after, "e\0\0\0", 4);
  EXPECT_FALSE(IsTextTerminated(bytes.field));
  EXPECT_EQ(TextFieldView(bytes.field), "abcd");
  bytes.field[3] = '\0';
  EXPECT_TRUE(IsTextTerminated(bytes.field));
  EXPECT_EQ(TextFieldView(bytes.field), "abc");
}

}  // namespace
