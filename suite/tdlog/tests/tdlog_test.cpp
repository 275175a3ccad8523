/*
 * Checks the log writer through its C functions: tests write lines, then compare the text copied
 * to a buffer or saved to a file, and the count of problems. The log is one state shared by the
 * whole process, so the fixture starts a new session and removes the capture hook around each
 * test. Most limits on kept lines apply only while no session is open, so the tests for them call
 * LogEndSession before they write. The last test does the same from several threads at once.
 */
#include "suite/tdlog/tdlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/paths.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a text
  // mismatch.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds at most 8191 characters of the log; tests with longer texts go through a file instead. The
// '#' filling means that the closing NUL has to come from LogCopyText.
std::string CopiedText() {
  std::vector<char> buffer(8192, '#');
  EXPECT_EQ(LogCopyText(buffer.data(), static_cast<int32_t>(buffer.size())), 0);
  return buffer.data();
}

class LogTest : public ::testing::Test {
 protected:
  // The whole text, as a saved file holds it.
  std::string SavedText() {
    const std::string path = home_.path() + "/saved.log";
    EXPECT_EQ(LogWriteFile(path.c_str()), 0);
    return ReadWhole(path);
  }
  // Beginning a session also drops the lines and the problem count that an earlier test left.
  void SetUp() override {
    tdlog::SetCaptureHook({});
    ASSERT_EQ(LogBeginSession(), 0);
  }
  void TearDown() override {
    tdlog::SetCaptureHook({});
    LogEndSession();
  }
  testsupport::TempHome home_;
};

struct CountCase {
  const char* name;
  // Plain ints, so that cases can use codes without an enumerator, such as 6, 18 or -2.
  std::vector<int> activities;
  int32_t problems;
};

TEST_F(LogTest, ProblemsAreCountedSinceTheLastSectionStart) {
  const CountCase cases[] = {
      {"empty log", {}, 0},
      {"no section start yet", {0, 9, 17}, 3},
      {"every problem code",
       {19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21},
       19},
      {"plain, section end and detail lines", {19, -1, 20, 22, -1}, 0},
      {"codes outside the rule", {19, 18, 23, -2}, 0},
      {"a section start resets the count", {19, 0, 8, 21, 19, 11}, 1},
      {"ends with a section start", {19, 9, 19}, 0},
      // The manager's markers, then a conduit: header, failure with its
      // description and hint, end with error.
      {"a conduit run", {19, 20, 19, -1, 9, -1, -1, 21}, 2},
  };
  for (const CountCase& c : cases) {
    ASSERT_EQ(LogBeginSession(), 0);
    // In "every problem code" the 19 resets the count, 0 to 17 add 18 and 21 adds one, giving 19.
    // In the reset case 0, 8 and 21 make 3, the second 19 clears them and 11 leaves 1. Codes
    // without an enumerator may be cast because LogActivity has a fixed underlying type.
    for (int activity : c.activities) LogWriteLine("x", static_cast<LogActivity>(activity), 0);
    EXPECT_EQ(LogCountProblems(), c.problems) << c.name;
  }
}

// Uses both ways of writing a line, since each must add to the count and each must be cleared.
TEST_F(LogTest, BeginSessionClearsLinesAndCount) {
  LogWriteLine("old", kLogReadFailed, 0);
  LogAddFormattedEntry(kLogArchiveFailed, 0, "%s", "old too");
  EXPECT_EQ(LogCountProblems(), 2);
  ASSERT_EQ(LogBeginSession(), 0);
  EXPECT_EQ(LogCountProblems(), 0);
  EXPECT_EQ(CopiedText(), "");
}

TEST_F(LogTest, TextHasOneLinePerEntry) {
  LogWriteLine("", kLogSectionStart, 0);  // markers add no line
  LogWriteLine("", kLogSectionEndOk, 0);
  LogAddFormattedEntry(kLogPlain, 1, "A TCP connection is pending");
  // Only the final line break is dropped; the space before it stays in the expected text.
  LogAddFormattedEntry(kLogPlain, 0, "Failed to initialize Tandry Manager. return code = %d \n", 4);
  LogWriteLine("   - Could not read the next handheld record.\n     Please check", kLogReadFailed,
               0);
  // LogWriteLine takes finished text, not a format, so the percent sign must come through
  // untouched.
  LogWriteLine("100% as written", kLogPlain, 0);
  // One of the two breaks is dropped and the other stays. Together with the break that joins the
  // next entry, this leaves one blank line.
  LogWriteLine("one blank line follows\n\n", kLogPlain, 0);
  // A null text counts as an empty one and adds no line.
  LogWriteLine(nullptr, kLogPlain, 0);
  LogAddFormattedEntry(kLogPlain, 0, "%s - %3.3f seconds", "Wire time + HH time", 1.5);
  EXPECT_EQ(CopiedText(),
            "A TCP connection is pending\n"
            "Failed to initialize Tandry Manager. return code = 4 \n"
            "   - Could not read the next handheld record.\n     Please check\n"
            "100% as written\n"
            "one blank line follows\n\n"
            "Wire time + HH time - 1.500 seconds");
}

TEST_F(LogTest, CopyTextIsCutToTheBuffer) {
  LogWriteLine("abc", kLogPlain, 0);
  LogWriteLine("de\n", kLogPlain, 0);  // the text is "abc\nde"
  // The size includes the NUL: 5 leaves room for four characters, "abc" and the break. Size 7 fits
  // the six characters exactly, and 8 has one byte to spare.
  const std::pair<int32_t, const char*> cases[] = {
      {1, ""}, {2, "a"}, {4, "abc"}, {5, "abc\n"}, {6, "abc\nd"}, {7, "abc\nde"}, {8, "abc\nde"}};
  for (auto [size, expected] : cases) {
    // One byte more than LogCopyText is told about, so a write past the end changes the last '#'.
    std::vector<char> buffer(size + 1, '#');
    ASSERT_EQ(LogCopyText(buffer.data(), size), 0) << size;
    EXPECT_STREQ(buffer.data(), expected) << size;
    EXPECT_EQ(buffer[size], '#') << "wrote past a buffer of " << size;
  }

  // Refused calls must not write even a NUL into the buffer.
  char untouched[4] = "##";
  EXPECT_NE(LogCopyText(nullptr, 2048), 0);
  EXPECT_NE(LogCopyText(untouched, 0), 0);
  EXPECT_NE(LogCopyText(untouched, -1), 0);
  EXPECT_STREQ(untouched, "##");
}

TEST_F(LogTest, CopyTextOfALongLogKeepsItsStart) {
  std::string line(99, 'a');
  // 30 lines of 99 characters and 29 joining breaks make 2970 + 29 = 2999, more than the buffer
  // below can hold.
  for (int i = 0; i < 30; ++i) LogWriteLine(line.c_str(), kLogPlain, 0);  // 2999 characters
  std::vector<char> buffer(2048);
  ASSERT_EQ(LogCopyText(buffer.data(), 2048), 0);
  std::string copied = buffer.data();
  EXPECT_EQ(copied.size(), 2047u);
  // CopiedText has room for all 2999 characters, so its first 2047 show what the cut copy should
  // be.
  EXPECT_EQ(copied, CopiedText().substr(0, 2047));
}

TEST_F(LogTest, WriteFileReplacesTheFileWhole) {
  fs::path dir = fs::path(home_.path()) / "Jo";
  fs::create_directories(dir);
  std::string path = dir / "Tandry.Log";
  // Longer than the new log, so any part of the old content left behind would show after it.
  std::ofstream(path) << "an older and much longer log\nwith lines\nthat must all go\n";

  LogWriteLine("first", kLogPlain, 0);
  LogWriteLine("second\n", kLogSectionEndError, 0);
  ASSERT_EQ(LogWriteFile(path.c_str()), 0);
  EXPECT_EQ(ReadWhole(path), "first\nsecond");
  EXPECT_EQ(testsupport::FolderEntries(dir), std::vector<std::string>{"Tandry.Log"})
      << "no temporary file is left behind";
}

TEST_F(LogTest, WriteFileMakesNoFolder) {
  LogWriteLine("kept", kLogPlain, 0);
  fs::path missing = fs::path(home_.path()) / "missing";
  EXPECT_NE(LogWriteFile((missing / "Tandry.Log").c_str()), 0);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_NE(LogWriteFile(nullptr), 0);
  EXPECT_NE(LogWriteFile(""), 0);
  // The failed saves must leave the kept lines alone.
  EXPECT_EQ(CopiedText(), "kept");
}

TEST_F(LogTest, DefaultFileIsTandryLogInTheDataFolder) {
  std::string expected = platform::JoinPath(platform::DataDir(), "Tandry.Log");
  EXPECT_EQ(std::string(LogGetDefaultFileName()), expected);
  // With position 0, rfind tries only the start of the string, so this tests for a prefix.
  EXPECT_EQ(expected.rfind(home_.path() + "/", 0), 0u) << expected << " is not under TANDRY_HOME";

  // With the folder gone, LogWriteDefaultFile has to make it again, which LogWriteFile does not
  // do.
  fs::remove_all(platform::DataDir());  // the writer makes the folder
  LogWriteLine("no user", kLogPlain, 0);
  ASSERT_EQ(LogWriteDefaultFile(), 0);
  EXPECT_EQ(ReadWhole(expected), "no user");
}

TEST_F(LogTest, CaptureHookSeesEachLineAsWritten) {
  std::vector<tdlog::Line> seen;
  std::vector<int32_t> problems;
  // LogCountProblems takes the log's mutex, which is not recursive, so this would hang if Append
  // called the hook while holding it.
  tdlog::SetCaptureHook([&](const tdlog::Line& line) {
    seen.push_back(line);
    problems.push_back(LogCountProblems());  // a hook may read the log
  });
  LogWriteLine("", kLogSectionStart, 0);
  LogAddFormattedEntry(kLogCopyToHandheldFailed, 1, "%d records\n", 3);
  LogWriteLine("Expense", kLogSectionEndError, 0);
  // The hook refers to the local vectors above, so it must be removed before they go out of scope.
  tdlog::SetCaptureHook({});
  LogWriteLine("not seen", kLogPlain, 0);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].text, "");
  EXPECT_EQ(seen[0].activity, kLogSectionStart);
  // The hook gets the entry as written; the closing break is dropped only when the whole text is
  // built.
  EXPECT_EQ(seen[1].text, "3 records\n");
  EXPECT_EQ(seen[1].activity, kLogCopyToHandheldFailed);
  EXPECT_EQ(seen[1].flag, 1);
  EXPECT_EQ(seen[2].text, "Expense");
  EXPECT_EQ(seen[2].activity, kLogSectionEndError);
  EXPECT_EQ(seen[2].flag, 0);
  // Each line is counted before the hook runs: the section start gives 0, the failed copy 1 and
  // the section's end with error 2.
  EXPECT_EQ(problems, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(LogTest, LinesAfterTheSessionEndsAreKept) {
  LogWriteLine("in the session", kLogPlain, 0);
  LogEndSession();
  LogWriteLine("after it", kLogDetail, 0);
  EXPECT_EQ(CopiedText(), "in the session\nafter it");
  std::string path = home_.path() + "/late.log";
  ASSERT_EQ(LogWriteFile(path.c_str()), 0);
  EXPECT_EQ(ReadWhole(path), "in the session\nafter it");
}

// Between sessions only the newest lines stay; the closed session's lines
// and the problem count are untouched by what is let go.
TEST_F(LogTest, LinesBetweenSessionsKeepOnlyTheNewest) {
  LogWriteLine("", kLogSectionStart, 0);
  LogWriteLine("in the session", kLogReadFailed, 0);
  LogEndSession();
  // 3 * 256 = 768 lines, of which numbers 512 to 767 should stay.
  const size_t written = 3 * tdlog::kMaxLinesBetweenSessions;
  std::string newest;
  for (size_t i = 0; i < written; ++i) {
    const std::string text = "between " + std::to_string(i);
    LogWriteLine(text.c_str(), i % 2 == 0 ? kLogPlain : kLogCopyToHandheldFailed, 0);
    if (i >= written - tdlog::kMaxLinesBetweenSessions) newest += "\n" + text;
  }
  const std::string expected = "in the session" + newest;
  EXPECT_EQ(CopiedText(), expected);
  // One problem in the session and the 384 odd-numbered lines make 385, although most of those
  // lines are no longer kept.
  EXPECT_EQ(LogCountProblems(), static_cast<int32_t>(1 + written / 2));
  std::string path = home_.path() + "/between.log";
  ASSERT_EQ(LogWriteFile(path.c_str()), 0);
  EXPECT_EQ(ReadWhole(path), expected);

  ASSERT_EQ(LogBeginSession(), 0);
  EXPECT_EQ(CopiedText(), "");
  EXPECT_EQ(LogCountProblems(), 0);
}

TEST_F(LogTest, LinesBetweenSessionsHoldABoundedText) {
  LogEndSession();
  const std::string line(1000, 'x');
  for (int i = 0; i < 100; ++i) LogWriteLine(line.c_str(), kLogPlain, 0);
  // 65536 / 1000 gives 65 whole lines. Joined by 64 breaks they make 65064 characters; the breaks
  // do not count toward the bound.
  const size_t kept = tdlog::kMaxTextBetweenSessions / line.size();
  EXPECT_EQ(SavedText().size(), kept * line.size() + (kept - 1));

  // One line above the bound is kept while it is the newest.
  const std::string huge(tdlog::kMaxTextBetweenSessions + 1, 'h');
  LogWriteLine(huge.c_str(), kLogPlain, 0);
  EXPECT_EQ(SavedText(), huge);
  // Now the huge line is no longer the newest, and 65537 + 4 characters exceed the bound, so it is
  // dropped.
  LogWriteLine("next", kLogPlain, 0);
  EXPECT_EQ(SavedText(), "next");
}

// A session keeps every line, however many: its whole log is saved.
TEST_F(LogTest, SessionKeepsEveryLine) {
  std::string expected;
  // 20 * 256 = 5120 lines, far above the line limit that applies between sessions.
  const size_t lines = 20 * tdlog::kMaxLinesBetweenSessions;
  for (size_t i = 0; i < lines; ++i) {
    const std::string text = "line " + std::to_string(i) + std::string(40, '.');
    LogWriteLine(text.c_str(), kLogPlain, 0);
    expected += (i == 0 ? "" : "\n") + text;
  }
  // Makes sure the text is above the other limit too, or the test would prove less.
  ASSERT_GT(expected.size(), tdlog::kMaxTextBetweenSessions);
  LogEndSession();
  std::string path = home_.path() + "/whole.log";
  ASSERT_EQ(LogWriteFile(path.c_str()), 0);
  EXPECT_EQ(ReadWhole(path), expected);
}

// Writers on two threads between sessions, while a third reads the count and
// the text: every problem is counted, and only the newest lines stay.
TEST_F(LogTest, WritersOnSeveralThreadsKeepTheBound) {
  LogEndSession();
  constexpr int kEach = 2000;
  auto writer = [](const char* text) {
    for (int i = 0; i < kEach; ++i) LogWriteLine(text, kLogReadFailed, 0);
  };
  std::thread a(writer, "from a");
  std::thread b(writer, "from b");
  std::thread reader([] {
    std::vector<char> buffer(2048);
    // The results are ignored: these calls are here to read the log while both writers change it.
    for (int i = 0; i < 200; ++i) {
      LogCountProblems();
      LogCopyText(buffer.data(), static_cast<int32_t>(buffer.size()));
    }
  });
  a.join();
  b.join();
  reader.join();
  // Both writers have been joined, so the count is final: 4000 problems, though only 256 lines
  // remain.
  EXPECT_EQ(LogCountProblems(), 2 * kEach);
  const std::string text = SavedText();
  // The lines hold no breaks of their own, so breaks plus one is the number of lines. At 6
  // characters each, 256 lines stay far below the text limit, so the line limit decides.
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1,
            tdlog::kMaxLinesBetweenSessions);
}

}  // namespace
