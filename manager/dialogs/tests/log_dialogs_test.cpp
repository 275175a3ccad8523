/*
 * Drives the account log dialog and the plain log viewer with scripted users and checks the text
 * they end up showing, along with the cutting rule behind both. The logs are real files under the
 * fixture's base folder, one in each account's own directory, so the dialog finds and reads them
 * from disk. Accounts are added and logs written first, then the steps are queued, and only then
 * does DoModal run. Afterwards the record tells how a dialog looked when it opened, and the dialog
 * object tells how it ended.
 */
#include "manager/dialogs/log_dialogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/dialogs/tests/dialogs_test_util.h"

namespace {

using namespace platform::ui;
using namespace dialogs_test;

// Lines of 100 characters: 99 letters and a line feed.
std::string Lines(size_t count) {
  std::string text;
  // The letter changes from line to line and starts again at 'a' after 26, so a text shifted by
  // one line compares unequal even when its length is right.
  for (size_t i = 0; i < count; ++i)
    text += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
  return text;
}

TEST(CutLogText, KeepsUpToTheLastLineEndWithinTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  };
  const std::string full(32767, 'x');
  // A line end that is kept counts towards the limit: 32766 letters and a line feed fill it
  // exactly, and "tail" goes. In the last case the line feed is character 32768, too late to be a
  // place to cut, so the 32767 letters stay whole.
  const std::vector<Case> cases = {
      {"short", "one\ntwo", "one\ntwo"},
      {"empty", "", ""},
      {"exactly the limit", full, full},
      // 400 lines: the 327th ends at character 32700, the 328th would end past 32767.
      {"40,000 characters", Lines(400), Lines(327)},
      {"one too many, no line end", full + "y", full},
      {"line end as the last character kept", std::string(32766, 'x') + "\n" + "tail",
       std::string(32766, 'x') + "\n"},
      {"line end just past the limit", std::string(32767, 'x') + "\nmore", full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CutLogText(c.text), c.kept);
  }
}

class LogDialogsTest : public DialogsTest {
 protected:
  std::string LogPathOf(const CUser& account) const {
    return platform::JoinPath(platform::JoinPath(base, account.GetDirectory()), "Tandry.Log");
  }
  void WriteLog(const CUser& account, const std::string& text) const {
    // The stream creates the file but not its folder, and a failed write raises nothing here, so
    // the account's directory must exist already. The temporary closes at the end of the
    // statement, which puts the text on disk before a dialog reads it.
    std::ofstream(LogPathOf(account), std::ios::binary) << text;
  }
};

TEST_F(LogDialogsTest, ShowsTheAccountsLogCutAndAProfilesLogWhenChosen) {
  CUser* alice = Add("Alice", 1000);
  CUser* kids = Add("Kids", 5);
  WriteLog(*alice, Lines(400));
  WriteLog(*kids, "Kids synchronised.\n");
  std::string before, after;
  // Both actions and the press run in one wait, in this order. Alice's text has to be copied
  // before the selection moves, because the other log replaces it in the same control.
  user.Do([&](Dialog& d) {
        before = d.ItemText(IDC_LOG_TEXT);
        EXPECT_TRUE(d.Select(IDC_LOG_ACCOUNT, 1));
      })
      .Do([&](Dialog& d) { after = d.ItemText(IDC_LOG_TEXT); })
      .Then(Answer::Press(IDOK));
  CLogDlg dialog(&users, alice, 0);
  EXPECT_EQ(dialog.DoModal(), IDOK);

  const ShownDialog& shown = user.record().at(0);
  EXPECT_EQ(shown.caption, "Tandry Log");
  const Control* box = nullptr;
  for (const Control& c : shown.controls) {
    if (c.id == IDC_LOG_ACCOUNT) box = &c;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->items, (std::vector<std::string>{"Alice", "Kids (profile)"}));
  // The record holds the dialog as it opened, so the selection is still 0 although entry 1 was
  // chosen later; the checks on the dialog object below see the end state.
  EXPECT_EQ(box->selection, 0);
  EXPECT_EQ(before, Lines(327));
  EXPECT_EQ(before.size(), 32700u);
  EXPECT_EQ(dialog.account(), kids);
  EXPECT_EQ(dialog.logPath(), LogPathOf(*kids));
  EXPECT_EQ(dialog.ItemText(IDC_LOG_TEXT), "Kids synchronised.\n");
}

TEST_F(LogDialogsTest, AccountIsFoundByItsEntryNotByItsText) {
  // A user whose name ends in the profiles' mark, and the profile whose
  // entry reads the same.
  CUser* user1 = Add("Bob (profile)", 1000);
  CUser* profile = Add("Bob", 5);
  CUser* other = Add("Carl", 1001);
  WriteLog(*user1, "the user's log\n");
  WriteLog(*profile, "the profile's log\n");
  user.Do([](Dialog& d) { d.Select(IDC_LOG_ACCOUNT, 0); }).Then(Answer::Press(IDOK));
  // Opening on Carl makes entry 0 a real change of account. Entries 0 and 1 both read "Bob
  // (profile)", so a lookup by text could not tell the user from the profile.
  CLogDlg dialog(&users, other, 0);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.account(), user1);
  EXPECT_EQ(dialog.ItemText(IDC_LOG_TEXT), "the user's log\n");
}

TEST_F(LogDialogsTest, LogThatCannotBeReadShowsItsPath) {
  CUser* alice = Add("Alice", 1000);
  CUser* bob = Add("Bob", 1001);
  CUser* carl = Add("Carl", 1002);
  // Bob's log is a folder; Carl's is larger than the dialog reads.
  ASSERT_TRUE(platform::MakeDirs(LogPathOf(*bob)));
  const int fd = ::open(LogPathOf(*carl).c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Extending the empty file gives it a length one byte over the limit without writing that much
  // data.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxLogFileBytes) + 1), 0);
  ::close(fd);
  struct Case {
    CUser* account;
    std::string shown;
  };
  // Alice has no log file at all, and a folder in the log's place gets the same message; only the
  // size has a message of its own.
  const std::vector<Case> cases = {
      {alice, "The log file " + LogPathOf(*alice) + " cannot be found."},
      {bob, "The log file " + LogPathOf(*bob) + " cannot be found."},
      {carl, "The log file " + LogPathOf(*carl) + " is too large to show."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account->GetName());
    user.Clear();
    user.Then(Answer::Press(IDOK));
    CLogDlg dialog(&users, c.account, 0);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.ItemText(IDC_LOG_TEXT), c.shown);
  }
}

TEST_F(LogDialogsTest, AccountFolderStoredWithBackslashesIsFound) {
  CUser* alice = Add("Alice", 1000);
  ASSERT_TRUE(platform::MakeDirs(platform::JoinPath(base, "Alice/sub")));
  // A backslash is an ordinary character in a POSIX file name, so the stored text used unchanged
  // would mean one folder called "Alice\sub", not the two levels made above.
  alice->SetDirectory("Alice\\sub");
  std::ofstream(platform::JoinPath(base, "Alice/sub/Tandry.Log")) << "found\n";
  user.Then(Answer::Press(IDOK));
  CLogDlg dialog(&users, alice, 0);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.ItemText(IDC_LOG_TEXT), "found\n");
}

TEST_F(LogDialogsTest, WithoutAnAccountNothingIsLoaded) {
  user.Then(Answer::Press(IDOK));
  CLogDlg dialog(&users, nullptr, 0);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.ItemText(IDC_LOG_TEXT), "");
  EXPECT_EQ(dialog.Selection(IDC_LOG_ACCOUNT), -1);
}

TEST_F(LogDialogsTest, ViewerCutsALongTextAtALineEnd) {
  for (size_t lines : {size_t{3}, size_t{400}}) {
    SCOPED_TRACE(lines);
    user.Clear();
    user.Then(Answer::Press(IDOK));
    CLogViewDlg viewer(0);
    viewer.logText = Lines(lines);
    EXPECT_EQ(viewer.DoModal(), IDOK);
    const std::string expected = Lines(lines == 3 ? 3 : 327);
    // The viewer cuts its member as well as the control: of 400 lines, logText keeps 327 after
    // DoModal. A caller who needs the whole text must keep a copy.
    EXPECT_EQ(viewer.logText, expected);
    EXPECT_EQ(viewer.ItemText(IDC_LOG_TEXT), expected);
    EXPECT_EQ(user.record().at(0).caption, "Tandry Log");
  }
  EXPECT_EQ(LogViewLayout::Font().face, "Courier New");
  EXPECT_EQ(LogViewLayout::Font().height, 14);
}

TEST_F(LogDialogsTest, BothShowTheLogReadOnlyInLinesOfCourierNew14) {
  const FontSpec courier{.face = "Courier New", .height = 14, .weight = 0};
  CUser* alice = Add("Alice", 1000);
  WriteLog(*alice, "Alice synchronised.\n");
  user.Then(Answer::Press(IDOK)).Then(Answer::Press(IDOK));
  CLogDlg dialog(&users, alice, 0);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  CLogViewDlg viewer(0);
  EXPECT_EQ(viewer.DoModal(), IDOK);
  // Without this count the loop would also pass over an empty record, or check only one of the two
  // dialogs.
  ASSERT_EQ(user.record().size(), 2u);
  for (const ShownDialog& shown : user.record()) {
    SCOPED_TRACE(shown.templateId);
    for (const Control& c : shown.controls) {
      EXPECT_EQ(c.font, c.id == IDC_LOG_TEXT ? std::optional(courier) : std::nullopt) << c.id;
      // The log is lines to read, not to change.
      if (c.id == IDC_LOG_TEXT) {
        EXPECT_TRUE(c.multiline && c.readOnly);
      }
    }
  }
}

}  // namespace
