// The script of the headless front-end: the answer forms as Describe writes
// them, lines that must be refused, and script files taken whole or not at all.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/answer_script.h"
#include "platform/ui/message_box.h"
#include "platform/ui/tests/ui_test_util.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform::ui;
using ui_test::StderrCapture;
using ui_test::UiTest;

// Compares field by field so that a failure shows which one differs. Fields that a kind does not
// use are compared too, so the parser must leave them as the Answer makers do.
void ExpectSame(const Answer& got, const Answer& want, const std::string& line) {
  EXPECT_EQ(got.kind, want.kind) << line;
  EXPECT_EQ(got.button, want.button) << line;
  EXPECT_EQ(got.control, want.control) << line;
  EXPECT_EQ(got.text, want.text) << line;
}

// Spaces and tabs may surround the words, and a trailing carriage return is dropped. Inside quotes
// a comma and a verb are plain text: the long case keeps "c, press 9" in its text and still
// presses 2. The byte E9 may be written raw or as an escape.
TEST(ParseAnswer, ReadsEachForm) {
  const struct {
    std::string line;
    Answer want;
  } cases[] = {
      {"press 6", Answer::Press(6)},
      {"  press\t6 \r", Answer::Press(6)},
      {"press 2147483647", Answer::Press(2147483647)},
      {"type 10039 \"secret\", press 1", Answer::Type(10039, "secret", 1)},
      {"type 10039 \"secret\",press 1", Answer::Type(10039, "secret", 1)},
      {"type 1001 \"\", press 2", Answer::Type(1001, "", 2)},
      {"type 1001 \"a\\\"b\\\\c, press 9\\n\\r\\t\\x01\\x7f\\xE9\", press 2",
       Answer::Type(1001, "a\"b\\c, press 9\n\r\t\x01\x7f\xe9", 2)},
      {"type 1001 \"caf\xe9\", press 1", Answer::Type(1001, "caf\xe9", 1)},
      {"escape", Answer::Escape()},
      {"time-out", Answer::TimeOut()},
      {"choose 32774", Answer::Choose(32774)},
      {"choose 4294967295", Answer::Choose(4294967295u)},
      {"select 320 2", Answer::Select(320, 2)},
      {"select\t1031  0", Answer::Select(1031, 0)},
      {"dblclick 139 1", Answer::DoubleClick(139, 1)},
      {"dblclick\t139  0", Answer::DoubleClick(139, 0)},
      {"dblclick 404", Answer::DoubleClick(404)},
      {"dblclick 2147483647 2147483647", Answer::DoubleClick(2147483647, 2147483647)},
  };
  for (const auto& c : cases) {
    std::optional<Answer> got = ParseAnswer(c.line);
    // Asserted, because the next line dereferences the result.
    ASSERT_TRUE(got.has_value()) << c.line;
    ExpectSame(*got, c.want, c.line);
  }
}

// The number cases sit just past the limits: 2147483648 is one beyond int and 4294967296 one
// beyond uint32_t. Blank and comment lines are refused here as well; skipping them is the work of
// ReadAnswerScript, not of ParseAnswer.
TEST(ParseAnswer, RefusesLinesThatAreNotAnAnswer) {
  const char* lines[] = {
      "",
      "# a comment",
      "press",
      "press6",
      "press x",
      "press -1",
      "press +1",
      "press 2147483648",               // beyond a button id
      "press 99999999999999999999999",  // beyond any number
      "choose 4294967296",
      "type 2147483648 \"a\", press 1",
      "press 6 and more",  // trailing junk
      "press 6,",
      "escape now",
      "time-out 5",
      "timeout",
      "Press 6",                           // the verbs are lower case
      "hit 6",                             // unknown verb
      "type 10039 \"secret",               // unterminated quote
      "type 10039 \"secret\\\", press 1",  // the closing quote escaped
      "type 10039 \"secret\" press 1",     // no comma
      "type 10039 secret, press 1",
      "type 10039 \"secret\",",
      "type 10039 \"secret\", press",
      "type 10039 \"secret\", escape",
      "type \"secret\", press 1",
      "type 1 \"\\q\", press 1",   // unknown escape
      "type 1 \"\\x4\", press 1",  // short hex escape
      "type 1 \"\\xg1\", press 1",
      "type 1 \"a\\",
      "select 320",
      "select 320 -1",
      "select 320 x",
      "select 320 2147483648",
      "select 320 1 2",
      "dblclick",
      "dblclick404",
      "dblclick x",
      "dblclick -1",
      "dblclick 139 -1",
      "dblclick 139 x",
      "dblclick 139 1 2",
      "dblclick 139,1",
      "dblclick 2147483648",
      "dblclick 139 2147483648",
      "doubleclick 139 1",
  };
  for (const char* line : lines) EXPECT_FALSE(ParseAnswer(line).has_value()) << line;
}

// Describe and ParseAnswer must stay inverses, so a change to the escaping on one side needs the
// same change on the other.
TEST(ParseAnswer, ReadsBackWhatDescribeWrites) {
  std::string every;
  // Bytes 1 to 255 in order, so the quote, the backslash, control characters and high bytes all
  // pass through the escaping. The counter is an int because an unsigned char would wrap before
  // reaching 256 and the loop would not end.
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  const Answer answers[] = {Answer::Press(7),
                            Answer::Type(10039, every, 1),
                            Answer::Type(5, "\"quoted\" \\ path", 3),
                            Answer::Escape(),
                            Answer::TimeOut(),
                            Answer::Choose(0xFFFFFFFFu),
                            Answer::Select(321, 7),
                            Answer::DoubleClick(139, 0),
                            Answer::DoubleClick(404)};
  for (const Answer& a : answers) {
    const std::string line = a.Describe();
    std::optional<Answer> got = ParseAnswer(line);
    ASSERT_TRUE(got.has_value()) << line;
    ExpectSame(*got, a, line);
  }
}

class AnswerScriptFile : public UiTest {
 protected:
  // Binary mode keeps carriage returns and newlines as given. The stream is a temporary, closed at
  // the end of its statement, so the file is complete before its path is returned.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = home.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Paths from Write point into this folder, so it lives as long as the fixture.
  testsupport::TempHome home;
};

// Seven lines give three answers. The first answer ends in a carriage return and the last has no
// newline after it; both must still be read.
TEST_F(AnswerScriptFile, SkipsBlankAndCommentLines) {
  const std::string path = Write(
      "script", "# the create-account prompt\n\npress 1\r\n   \n  # indented\ntime-out\nchoose 3");
  std::string error;
  std::optional<std::vector<Answer>> got = ReadAnswerScript(path, error);
  ASSERT_TRUE(got.has_value()) << error;
  ASSERT_EQ(got->size(), 3u);
  ExpectSame((*got)[0], Answer::Press(1), "1");
  ExpectSame((*got)[1], Answer::TimeOut(), "2");
  ExpectSame((*got)[2], Answer::Choose(3), "3");
  EXPECT_EQ(error, "");
}

// Comments count in the line number: the bad line is the fourth of the file though it would be the
// third answer. The two good presses before it are lost with it.
TEST_F(AnswerScriptFile, ABadLineRefusesTheWholeScriptNamingFileAndLine) {
  const std::string path = Write("script", "press 1\n# fine\npress 2\ntype 1 \"open, press 1\n");
  std::string error;
  EXPECT_FALSE(ReadAnswerScript(path, error).has_value());
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("line 4"), std::string::npos) << error;
  // The message escapes the quote inside the line it cites, hence the backslash looked for here.
  EXPECT_NE(error.find("type 1 \\\"open, press 1"), std::string::npos) << error;
}

TEST_F(AnswerScriptFile, AFileThatCannotBeReadIsNamed) {
  // One byte over the limit and made of newlines alone, so its content holds no bad line and the
  // size is what refuses it.
  const std::string big = Write("big", std::string(kMaxScriptBytes + 1, '\n'));
  mkdir((home.path() + "/folder").c_str(), 0700);
  for (const std::string& path : {home.path() + "/missing", big, home.path() + "/folder"}) {
    std::string error;
    EXPECT_FALSE(ReadAnswerScript(path, error).has_value()) << path;
    EXPECT_NE(error.find("cannot read the script " + path), std::string::npos) << error;
  }
}

// The variable is read when a headless front-end is made.
class ScriptVariable : public AnswerScriptFile {
 protected:
  // Runs even after a failed assertion, so the variable cannot leak into front-ends made by later
  // tests in the process.
  void TearDown() override {
    unsetenv(kScriptVariable);
    AnswerScriptFile::TearDown();
  }
};

TEST_F(ScriptVariable, TheNamedScriptAnswersTheFirstPrompts) {
  // setenv copies the value, so the temporary path string may die at the end of this line.
  setenv(kScriptVariable, Write("script", "press 7\n# then\npress 2\n").c_str(), 1);
  HeadlessFrontEnd scripted;
  scripted.SetEcho(false);
  EXPECT_EQ(scripted.ScriptLeft(), 2u);
  SetFrontEnd(&scripted);
  // The script's 7 is IDNO and its 2 is IDCANCEL. Neither is the default of its box, so these
  // results can come from the script alone.
  EXPECT_EQ(MessageBox(0, "Sync now?", "Tandry", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(0, "Retry?", "Tandry", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(0, "Done.", "Tandry", MB_OKCANCEL), IDOK);  // by default
  // Lets go of the local front-end before it leaves scope; its record is still read from the
  // object below.
  SetFrontEnd(nullptr);
  ASSERT_EQ(scripted.record().size(), 3u);
  EXPECT_TRUE(scripted.record()[1].answers.at(0).fromScript);
  EXPECT_FALSE(scripted.record()[2].answers.at(0).fromScript);
}

// The third line spoils the script, so the two presses before it are dropped as well and
// ScriptLeft is 0.
TEST_F(ScriptVariable, ABadScriptIsSaidOnStderrAndNothingOfItIsUsed) {
  const std::string path = Write("script", "press 7\npress 2\nsmash 3\n");
  setenv(kScriptVariable, path.c_str(), 1);
  setenv("TANDRY_UI_QUIET", "1", 1);  // the fault is said all the same
  std::string said;
  {
    StderrCapture capture;
    HeadlessFrontEnd scripted;
    EXPECT_EQ(scripted.ScriptLeft(), 0u);
    // Copied out while the capture is still alive.
    said = capture.text();
  }
  // Unset here because TearDown clears the script variable and not this one.
  unsetenv("TANDRY_UI_QUIET");
  EXPECT_EQ(said, "ui: the script " + path +
                      ", line 3, does not parse: \"smash 3\"; going on without the script\n");

  // A script that cannot be read ends the same way as one that does not parse: a message, and no
  // answers.
  setenv(kScriptVariable, (home.path() + "/none").c_str(), 1);
  StderrCapture capture;
  HeadlessFrontEnd unread;
  EXPECT_EQ(unread.ScriptLeft(), 0u);
  EXPECT_NE(capture.text().find("cannot read the script " + home.path() + "/none"),
            std::string::npos);
}

}  // namespace
