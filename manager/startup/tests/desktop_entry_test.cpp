/*
 * Checks the Exec quoting from both sides. The expected strings pin the exact output, and
 * ProgramOfExec undoes the escaping independently, so each accepted path must also come back
 * unchanged. Paths that an entry cannot hold must give null from both functions.
 */
#include "manager/startup/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace startup {
namespace {

// The desktop's side, written from the desktop-entry rules: first the
// value's escapes, then the quoting of the one argument.
std::optional<std::string> ProgramOfExec(const std::string& value) {
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    // A backslash at the very end escapes nothing, so the value is malformed.
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        unescaped += '\\';
        break;
      case 's':
        unescaped += ' ';
        break;
      case 'n':
        unescaped += '\n';
        break;
      case 't':
        unescaped += '\t';
        break;
      case 'r':
        unescaped += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  // The size check comes first: a single '"' would otherwise pass as both the opening and the
  // closing quote.
  if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"')
    return std::nullopt;
  std::string program;
  // Runs between the two outer quotes, so any bare quote met inside is an error.
  for (size_t i = 1; i + 1 < unescaped.size(); ++i) {
    char c = unescaped[i];
    if (c == '\\') {
      char next = unescaped[++i];
      if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
      program += next;
    } else if (c == '%') {
      // A lone '%' before the end reads the closing quote here, which is not '%', and is refused.
      if (unescaped[++i] != '%') return std::nullopt;  // a field code, not a literal
      program += '%';
    } else if (c == '"' || c == '`' || c == '$') {
      return std::nullopt;  // must have been escaped
    } else {
      program += c;
    }
  }
  return program;
}

TEST(DesktopEntry, ExecQuotesAndEscapesByTheRules) {
  struct Case {
    const char* program;
    const char* exec;
  };
  for (const Case& c : {
           // Cases from plain to hard. In the one with a backslash in the path, quoting makes two
           // of it and the value's escaping makes four. '%' is only doubled, while shell
           // characters such as ';' and '&' need nothing inside the quotes.
           Case{"/usr/bin/tandry", R"("/usr/bin/tandry")"},
           Case{"/opt/My Apps/tandry", R"("/opt/My Apps/tandry")"},
           Case{"/opt/a\"b/tandry", R"("/opt/a\\"b/tandry")"},
           Case{"/opt/$HOME/tandry", R"("/opt/\\$HOME/tandry")"},
           Case{"/opt/`id`/tandry", R"("/opt/\\`id\\`/tandry")"},
           Case{"/opt/a\\b/tandry", R"("/opt/a\\\\b/tandry")"},
           Case{"/opt/100%/tandry %f", R"("/opt/100%%/tandry %%f")"},
           Case{"/opt/it's;&|<>~*?#()=/tandry", R"("/opt/it's;&|<>~*?#()=/tandry")"},
           Case{"/opt/M\xC3\xBCller/\xE2\x82\xAC/tandry",
                "\"/opt/M\xC3\xBCller/\xE2\x82\xAC/tandry\""},
       }) {
    std::optional<std::string> exec = ExecValueFor(c.program);
    // Must hold before exec is dereferenced below.
    ASSERT_TRUE(exec) << c.program;
    EXPECT_EQ(*exec, c.exec) << c.program;
    // Round trip: decoding has to give the original path, whatever the expected string says.
    EXPECT_EQ(ProgramOfExec(*exec), c.program) << c.program;
  }
}

TEST(DesktopEntry, PathsTheFormatCannotCarryAreRefused) {
  // Each path breaks one rule. Among the byte cases, C0 AF decodes to 0x2F, which fits in one
  // byte; ED A0 80 gives 0xD800, the first surrogate; F4 90 80 80 gives 0x110000, one past the
  // limit. FC and FF are no valid lead bytes, and C3 lacks its second byte.
  for (const char* program : {
           "",
           "tandry",
           "bin/tandry",
           "./tandry",  // searched or relative: another program
           "/opt/a\nb",
           "/opt/a\tb",
           "/opt/a\rb",
           "/opt/\x7F",
           "/opt/M\xFCller",         // Latin-1, not UTF-8
           "/opt/\xC3",              // cut short
           "/opt/\xC0\xAF",          // overlong '/'
           "/opt/\xED\xA0\x80",      // a surrogate
           "/opt/\xF4\x90\x80\x80",  // beyond U+10FFFF
           "/opt/\xFF",
       }) {
    EXPECT_FALSE(ExecValueFor(program)) << program;
    EXPECT_FALSE(DesktopEntryText("Tandry Manager", program)) << program;
  }
}

TEST(DesktopEntry, TextIsAnApplicationEntry) {
  // The whole text is compared, so the order of the keys and the final newline count too. A null
  // result would simply compare unequal.
  EXPECT_EQ(DesktopEntryText("Tandry Manager", "/opt/My Apps/tandry"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tandry Manager\n"
            "Exec=\"/opt/My Apps/tandry\"\n");
}

}  // namespace
}  // namespace startup
