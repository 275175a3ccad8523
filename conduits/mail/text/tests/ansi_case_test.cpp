// The case table of Windows-1252, at its edges, and that the locale plays no
// part in it.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "conduits/mail/text/ansi_case.h"

namespace {

struct CasePair {
  unsigned char upper;
  unsigned char lower;
};

// Every pair of the code page, and the bytes next to the ranges' ends.
constexpr CasePair kPairs[] = {
    {'A', 'a'},   {'Z', 'z'},   {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E},
    {0x9F, 0xFF}, {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD8, 0xF8}, {0xDE, 0xFE},
};
// Bytes with no other case: neighbours of the letters and the code page's
// caseless letters and signs.
constexpr unsigned char kCaseless[] = {'@',  '[',  '`',  '{',  '0',  0x00, 0x7F, 0x80, 0x8B,
                                       0x8D, 0x8F, 0x9B, 0x9D, 0xB5, 0xBF, 0xD7, 0xDF, 0xF7};

TEST(AnsiCase, EveryPairMapsBothWays) {
  for (const CasePair& pair : kPairs) {
    SCOPED_TRACE(static_cast<int>(pair.upper));
    EXPECT_EQ(static_cast<unsigned char>(AnsiToLower(static_cast<char>(pair.upper))), pair.lower);
    EXPECT_EQ(static_cast<unsigned char>(AnsiToLower(static_cast<char>(pair.lower))), pair.lower);
    EXPECT_EQ(static_cast<unsigned char>(AnsiToUpper(static_cast<char>(pair.lower))), pair.upper);
    EXPECT_EQ(static_cast<unsigned char>(AnsiToUpper(static_cast<char>(pair.upper))), pair.upper);
  }
}

TEST(AnsiCase, CaselessBytesStayAsTheyAre) {
  for (unsigned char c : kCaseless) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(static_cast<unsigned char>(AnsiToLower(static_cast<char>(c))), c);
    EXPECT_EQ(static_cast<unsigned char>(AnsiToUpper(static_cast<char>(c))), c);
  }
}

TEST(AnsiCase, EveryByteRoundTripsThroughItsOtherCase) {
  int lettersWithTwoCases = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char lower = AnsiToLower(c);
    if (lower != c) {
      ++lettersWithTwoCases;
      EXPECT_EQ(AnsiToUpper(lower), c) << b;
    }
  }
  // 26 ASCII, 30 accented (0xC0-0xDE less 0xD7), S caron, OE, Z caron, Y diaeresis.
  EXPECT_EQ(lettersWithTwoCases, 26 + 30 + 4);
}

TEST(AnsiCase, TheLocaleDoesNotChangeTheResult) {
  const std::string text = "\xC9T\xC9 \x8A\x9F MIX";
  const std::string expected = "\xE9t\xE9 \x9A\xFF mix";
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string restore = saved ? saved : "C";
  for (const char* locale : {"C", "C.UTF-8", "tr_TR.UTF-8", "en_US.ISO-8859-1"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    EXPECT_EQ(AnsiLower(text), expected) << locale;
  }
  std::setlocale(LC_ALL, restore.c_str());
}

TEST(AnsiCase, EqualNoCase) {
  EXPECT_TRUE(AnsiEqualNoCase("Ann.Lee@Example.COM", "ann.lee@example.com"));
  EXPECT_TRUE(AnsiEqualNoCase("\xC5SA", "\xE5sa"));
  EXPECT_FALSE(AnsiEqualNoCase("ann", "anne"));
  EXPECT_FALSE(AnsiEqualNoCase("\xDF", "ss"));
  EXPECT_TRUE(AnsiEqualNoCase("", ""));
}

}  // namespace
