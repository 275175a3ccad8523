#include "conduits/framework/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct LineCase {
  std::string text;
  std::string expected;  // without the NUL
};

TEST(LineEnds, PackDropsEveryCarriageReturn) {
  const LineCase cases[] = {
      {"a\r\nb", "a\nb"},  // CR LF
      {"a\rb", "ab"},      // lone CR
      {"a\nb", "a\nb"},    // LF already
      {"ab\r", "ab"},      // CR at the end
      {"ab\r\n", "ab\n"},  // CR LF at the end
      {"\r\r\n\r", "\n"}, {"", ""},
  };
  for (const LineCase& c : cases) {
    Bytes out(32, 0xEE);
    const TextOutcome outcome = PackLineEnds(out.data(), out.size(), c.text);
    EXPECT_EQ(outcome.written, c.expected.size() + 1) << c.text;
    EXPECT_FALSE(outcome.cut) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(out[c.expected.size()], 0);
    EXPECT_EQ(out[c.expected.size() + 1], 0xEE) << "wrote past its NUL";
  }
}

TEST(LineEnds, UnpackPutsACarriageReturnBeforeEachLineFeed) {
  const LineCase cases[] = {
      {"a\nb", "a\r\nb"},     {"a\n", "a\r\n"},  // LF at the end
      {"\n\n", "\r\n\r\n"},   {"a\rb", "a\rb"},  // a lone CR stays as it is
      {"a\r\nb", "a\r\r\nb"},                    // every LF gets one, whatever precedes it
      {"ab", "ab"},
  };
  for (const LineCase& c : cases) {
    std::string out(32, '\xEE');
    const TextOutcome outcome = UnpackLineEnds(out.data(), out.size(), c.text);
    EXPECT_EQ(outcome.written, c.expected.size() + 1) << c.text;
    EXPECT_FALSE(outcome.cut);
    EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(out[c.expected.size()], '\0');
    EXPECT_EQ(out[c.expected.size() + 1], '\xEE');
  }
}

TEST(LineEnds, TextsAreCutAtTheRoomLeft) {
  Bytes out(8, 0xEE);
  // Exactly fits: four characters and the NUL in five bytes.
  TextOutcome outcome = PackLineEnds(out.data(), 5, "ab\r\ncd");
  EXPECT_EQ(outcome.written, 5u);
  EXPECT_TRUE(outcome.cut);  // "ab\ncd" is five characters: one over
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{'a', 'b', '\n', 'c', 0, 0xEE}));

  out.assign(8, 0xEE);
  outcome = PackLineEnds(out.data(), 6, "ab\r\ncd");
  EXPECT_EQ(outcome.written, 6u);
  EXPECT_FALSE(outcome.cut);
  EXPECT_EQ(out[6], 0xEE);

  // Only carriage returns left over: nothing was lost.
  outcome = PackLineEnds(out.data(), 3, "ab\r\r");
  EXPECT_FALSE(outcome.cut);

  out.assign(8, 0xEE);
  outcome = PackLineEnds(out.data(), 0, "ab");
  EXPECT_EQ(outcome.written, 0u);
  EXPECT_TRUE(outcome.cut);
  EXPECT_EQ(out[0], 0xEE);

  // A CR LF pair is never split: with room for "a", CR but not LF, it stops before CR.
  std::string text(8, '\xEE');
  outcome = UnpackLineEnds(text.data(), 3, "a\nb");
  EXPECT_TRUE(outcome.cut);
  EXPECT_EQ(outcome.written, 2u);
  EXPECT_EQ(text.substr(0, 3), std::string("a\0\xEE", 3));

  text.assign(8, '\xEE');
  outcome = UnpackLineEnds(text.data(), 5, "a\nb");
  EXPECT_FALSE(outcome.cut);
  EXPECT_EQ(text.substr(0, 6), std::string("a\r\nb\0\xEE", 6));
}

TEST(LineEnds, BodyTextsMustEndInsideTheBody) {
  const Bytes body = {'a', 'b', 0, 0, 'c'};
  size_t at = 0;
  std::string_view text;
  ASSERT_TRUE(TakeBodyText(body.data(), body.size(), &at, &text));
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(at, 3u);
  ASSERT_TRUE(TakeBodyText(body.data(), body.size(), &at, &text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(at, 4u);
  // "c" runs to the end of the data without its NUL.
  EXPECT_FALSE(TakeBodyText(body.data(), body.size(), &at, &text));
  EXPECT_EQ(at, 4u);
  at = 5;
  EXPECT_FALSE(TakeBodyText(body.data(), body.size(), &at, &text));
}

}  // namespace
