#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <optional>

namespace platform {
namespace {

TEST(FormatPrintf, AnyLength) {
  EXPECT_EQ(FormatPrintf("Port speed is %u bps", 57600u), "Port speed is 57600 bps");
  EXPECT_EQ(FormatPrintf("%s", ""), "");
  std::string longText(5000, 'q');
  EXPECT_EQ(FormatPrintf("<%s|%ld>", longText.c_str(), -7L), "<" + longText + "|-7>");
}

TEST(FormatPositional, Cases) {
  struct Case {
    const char* pattern;
    std::vector<FormatArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"     %1s = %2ld, %3s = %4ld",
       {std::string("Desktop"), int64_t{12}, std::string("Handheld"), int64_t{10}},
       "     Desktop = 12, Handheld = 10"},
      {"Could not open port %1. Please verify that %1 is available.",
       {std::string("COM3")},
       "Could not open port COM3. Please verify that COM3 is available."},
      {"%2 before %1", {std::string("one"), std::string("two")}, "two before one"},
      {"100%% done, %1%%", {int64_t{5}}, "100% done, 5%"},
      {"%1 and %2 and %3s", {std::string("a")}, "a and %2 and %3s"},  // no argument: as written
      {"%0 stays", {std::string("a")}, "%0 stays"},
      {"end %", {}, "end %"},
      {"%x not a placeholder", {}, "%x not a placeholder"},
      {"%1", {int64_t{-42}}, "-42"},
      {"%1s", {int64_t{-42}}, "-42"},                    // number through %s: its decimal value
      {"%1d|%1ld", {std::string("text")}, "text|text"},  // text through %d: the text
      {"[%1-6s][%1-6d]", {std::string("ab")}, "[ab    ][ab    ]"},
      {"[%1-5d][%1+d][%105d]",
       {int64_t{42}, int64_t{}, int64_t{}, int64_t{}, int64_t{}, int64_t{}, int64_t{}, int64_t{},
        int64_t{}, int64_t{7}},
       "[42   ][+42][    7]"},  // two digits make %10, then width 5
      {"%1lx %1X %1u", {int64_t{-1}}, "ffffffff FFFFFFFF 4294967295"},  // l is 32 bits
      {"%1llx", {int64_t{-1}}, "ffffffffffffffff"},
      {"%1hd %1hu", {int64_t{70000}}, "4464 4464"},
      {"%1.3s|%1.5d", {std::string("abcdef")}, "abc|abcdef"},
      {"%1.5d", {int64_t{42}}, "00042"},
      {"%1c%2c", {int64_t{'O'}, int64_t{'K'}}, "OK"},
      {"%1 seconds", {int64_t{3}}, "3 seconds"},  // a blank is not a flag
      {"%1-%2", {int64_t{1}, int64_t{2}}, "1-2"},
      {"%1\n%2", {std::string("x\xE9"), std::string("")}, "x\xE9\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPositional(c.pattern, c.args), c.expected) << c.pattern;
  }
}

// A language library's text is filled only when each conversion has an
// argument it can take; otherwise the caller gets nothing and uses its own.
TEST(FillTableText, FillsWhatItCanAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::vector<FormatArg> args;
    std::optional<std::string> expected;
  };
  const std::string s = "host";
  const Case cases[] = {
      {"Socket error: %d", {int64_t{10061}}, "Socket error: 10061"},
      {"Socket error: %s", {int64_t{10061}}, "Socket error: 10061"},  // a number for %s
      {"%s took %-4d|", {s, int64_t{7}}, "host took 7   |"},
      {"%2 after %1", {s, int64_t{7}}, "7 after host"},  // positional as it stands
      {"100%% of %s", {s}, "100% of host"},
      {"no conversions", {}, "no conversions"},
      {"%s and %s", {s}, std::nullopt},         // more conversions than arguments
      {"%n", {int64_t{1}}, std::nullopt},       // writes through a pointer
      {"%f", {int64_t{1}}, std::nullopt},       // not a kind the texts use
      {"%*d", {int64_t{1}}, std::nullopt},      // a width from the arguments
      {"50% off", {int64_t{1}}, std::nullopt},  // a stray percent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillTableText(c.text, c.args), c.expected) << c.text;
  }
}

TEST(EscapeText, ControlBytesQuotesAndBackslashes) {
  EXPECT_EQ(EscapeText("a\"b\\c\n\r\t\x01\x7F\xE9"), "a\\\"b\\\\c\\n\\r\\t\\x01\\x7f\xE9");
  EXPECT_EQ(EscapeText(""), "");
}

}  // namespace
}  // namespace platform
