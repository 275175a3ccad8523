// Text rewriting: replacement, the re-joining of broken lines, byte order.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "conduits/mail/text/mail_text.h"

namespace {

TEST(MailText, ReplaceAllText) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* result;
  };
  // "aaa" with "aa" to "a" gives "aa": the match at 0 becomes "a", the last "a" is copied, and the
  // new pair is not searched. The same rule lets "\n" become "\r\n" without finding its own LF
  // again.
  const Case cases[] = {
      {"a\nb\nc", "\n", "\r\n", "a\r\nb\r\nc"},
      {"a\r\nb", "\r\n", "\n", "a\nb"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "a", "aa"},
      {"xyz", "q", "r", "xyz"},
      {"xyz", "xyz", "", ""},
      {"", "a", "b", ""},
      {"abc", "", "X", "abc"},
      {"ab", "abc", "X", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh copy for each row, as the replacement is done in place.
    std::string text = c.text;
    ReplaceAllText(text, c.search, c.replacement);
    EXPECT_EQ(text, c.result);
  }
}

// At namespace scope because the hook is a plain function pointer, and a lambda that captures a
// local does not convert to one.
int yields = 0;

TEST(MailText, ReplaceAllTextYieldsOnLongTexts) {
  SetTextYieldForTest([] { ++yields; });
  struct Case {
    size_t size;
    bool withMatches;
    int yields;
  };
  // About once per 4096 characters; never on a text of 4096 or fewer.
  for (const Case c : {Case{4096, true, 0}, Case{4097, true, 1}, Case{3 * 4096 + 1, true, 3},
                       Case{3 * 4096 + 1, false, 3}}) {
    SCOPED_TRACE(c.size);
    // The counter runs on across calls, so each case starts it again.
    yields = 0;
    std::string text(c.size, c.withMatches ? 'a' : 'b');
    // Steps are counted in the source, not the result: 4096 matches grow to 8192 characters and
    // still do not yield.
    ReplaceAllText(text, "a", "cc");
    EXPECT_EQ(yields, c.yields);
    EXPECT_EQ(text.size(), c.withMatches ? 2 * c.size : c.size);
  }
  // The hook outlives this test, so the default is put back for whatever runs next.
  SetTextYieldForTest(nullptr);
}

std::string Line(size_t length, char fill = 'x') {
  return std::string(length, fill);
}

TEST(MailText, UnwrapLines) {
  struct Case {
    const char* what;
    std::string text;
    std::string result;
  };
  const std::string long60 = "The quarterly figures are attached; please read them before ";
  // The first row cuts at 59 to drop the final blank, so a changed length would make its
  // expectation meaningless; ASSERT stops the test there.
  ASSERT_EQ(long60.size(), 60u);
  // The 42 and 43 rows stand on both sides of the limit, which a line must exceed to be joined.
  // Length is counted in the input from the last break, kept or joined, with trailing blanks
  // included.
  const Case cases[] = {
      {"a long line goes on with a word", long60 + "\r\nFriday.\r\n",
       long60.substr(0, 59) + " Friday.\r\n"},
      {"trailing blanks are dropped at a join", Line(50) + "   \r\nword", Line(50) + " word"},
      {"a bare CR joins too", Line(50) + "\rword", Line(50) + " word"},
      {"the next line starts with a digit", Line(50) + "\r\n5 apples", Line(50) + "\r\n5 apples"},
      {"the next line starts with punctuation", Line(50) + "\r\n- item", Line(50) + "\r\n- item"},
      {"the next line starts with blanks and a digit", Line(50) + "\r\n   12",
       Line(50) + "\r\n   12"},
      {"the next line is empty", Line(50) + "\r\n\r\nword", Line(50) + "\r\n\r\nword"},
      {"the next line holds blanks only", Line(50) + "\r\n   ", Line(50) + "\r\n   "},
      {"a line of 42 keeps its break", Line(42) + "\r\nword", Line(42) + "\r\nword"},
      {"a line of 43 is joined", Line(43) + "\r\nword", Line(43) + " word"},
      {"42 counted after a kept break", "a\r\n" + Line(42) + "\r\nword",
       "a\r\n" + Line(42) + "\r\nword"},
      {"43 counted after a kept break", "a\r\n" + Line(43) + "\r\nword",
       "a\r\n" + Line(43) + " word"},
      {"counted again after a join", Line(43) + "\r\n" + Line(42) + "\r\nword",
       Line(43) + " " + Line(42) + "\r\nword"},
      {"a CR at the end stays", Line(50) + "\r", Line(50) + "\r"},
      {"CR LF at the end stays", Line(50) + "\r\n", Line(50) + "\r\n"},
      {"LF alone is copied", Line(50) + "\nword", Line(50) + "\nword"},
      {"a join trims only its own line", "a\r\n" + Line(43, ' ') + "\r\nword", "a\r\n word"},
      {"high letters continue a text", Line(50) + "\r\n\xC9t\xE9", Line(50) + " \xC9t\xE9"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UnwrapLines(c.text), c.result);
  }
}

TEST(MailText, UnwrapLinesBufferEndsWithItsTerminator) {
  const std::string text = Line(50) + "\r\nword";
  char output[64];
  // The filler shows any byte written past the terminator.
  std::memset(output, '#', sizeof output);
  const size_t length = UnwrapLines(output, text.c_str(), text.size() + 1);
  // 50 + 2 + 4 = 56 characters go in, and the join turns CR LF into one blank, leaving 55.
  EXPECT_EQ(length, 55u);
  EXPECT_EQ(std::string(output, length), Line(50) + " word");
  EXPECT_EQ(output[length], '\0');
  EXPECT_EQ(output[length + 1], '#');
  // The last byte of the count is the terminator's place, whatever it holds.
  const char unterminated[] = {'a', 'b', 'c'};
  // With a count of 3, two characters are copied and the NUL takes the third place.
  EXPECT_EQ(UnwrapLines(output, unterminated, 3), 2u);
  EXPECT_STREQ(output, "ab");
  output[0] = '#';
  // A count of 0 leaves no room even for the NUL, so the buffer must stay untouched.
  EXPECT_EQ(UnwrapLines(output, unterminated, 0), 0u);
  EXPECT_EQ(output[0], '#');
}

TEST(MailText, ByteOrder) {
  // Four different bytes, so one put in the wrong place shows.
  EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapLong(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(SwapShort(0x1122), 0x2211);
  EXPECT_EQ(SwapShort(0x00FF), 0xFF00);
}

}  // namespace
