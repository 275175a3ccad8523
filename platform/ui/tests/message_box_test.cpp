/*
 * Shows message boxes to the headless front-end and checks the button id MessageBox returns: the
 * scripted one, or the default button's when the script is empty or its answer does not fit. A box
 * that was shown leaves a ShownDialog in the record, which the tests read afterwards for its
 * flags, controls and answers. The looping tests call Clear before each case, so record()[0] is
 * that case's box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform::ui;
using ui_test::UiTest;

class MessageBoxTest : public UiTest {};

TEST_F(MessageBoxTest, ScriptedAnswersComeBackAsTheResult) {
  struct Case {
    uint32_t flags;
    Answer answer;
    int result;
  };
  const std::vector<Case> cases = {
      {MB_OK, Answer::Press(IDOK), IDOK},
      {MB_OKCANCEL, Answer::Press(IDCANCEL), IDCANCEL},
      {MB_ABORTRETRYIGNORE, Answer::Press(IDIGNORE), IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONQUESTION, Answer::Press(IDNO), IDNO},
      {MB_YESNO, Answer::Press(IDYES), IDYES},
      {MB_RETRYCANCEL, Answer::Press(IDRETRY), IDRETRY},
      {MB_OKCANCEL, Answer::Escape(), IDCANCEL},
      {MB_YESNOCANCEL, Answer::Escape(), IDCANCEL},
      {MB_OK, Answer::Escape(), IDOK},  // a lone OK box takes Escape as OK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " " << c.answer.Describe());
    headless().Clear();
    headless().AddAnswer(c.answer);
    EXPECT_EQ(MessageBox(0, "text", "caption", c.flags), c.result);
    // An answer must be used up by its box; one left over would go to the next box shown.
    EXPECT_EQ(headless().ScriptLeft(), 0u);
    ASSERT_EQ(headless().record().size(), 1u);
    EXPECT_FALSE(headless().record()[0].scriptMismatch);
  }
}

TEST_F(MessageBoxTest, UnscriptedBoxTakesItsDefaultButton) {
  struct Case {
    uint32_t flags;
    int result;
  };
  // The MB_DEFBUTTON flags count positions in the set, not ids: Abort, Retry, Ignore with
  // MB_DEFBUTTON2 gives IDRETRY.
  const std::vector<Case> cases = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},  // past the last button: the first
      {MB_YESNO | MB_SYSTEMMODAL, IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    headless().Clear();
    EXPECT_EQ(MessageBox(0, "text", "caption", c.flags), c.result);
    ASSERT_EQ(headless().record().size(), 1u);
    const ShownDialog& shown = headless().record()[0];
    // The record holds the default as a button id, already worked out from its position, so it can
    // be compared with the result.
    EXPECT_EQ(shown.defaultButton, c.result);
    ASSERT_EQ(shown.answers.size(), 1u);
    EXPECT_FALSE(shown.answers[0].fromScript);
  }
}

TEST_F(MessageBoxTest, EscapeIsIgnoredByABoxWithoutCancel) {
  // Escape is used up and recorded but leaves the box open, so the next answer ends it and the one
  // box has two answers.
  headless().SetScript({Answer::Escape(), Answer::Press(IDNO)});
  EXPECT_EQ(MessageBox(0, "Delete?", "Tandry", MB_YESNO), IDNO);
  ASSERT_EQ(headless().record().size(), 1u);
  EXPECT_EQ(headless().record()[0].answers.size(), 2u);
}

TEST_F(MessageBoxTest, RecordKeepsCaptionTextFlagsAndButtonsInOrder) {
  headless().SetScript({Answer::Press(IDOK), Answer::Press(IDNO)});
  MessageBox(0, "Windows Sockets not available.", "Tandry Manager", MB_OK | MB_ICONWARNING);
  MessageBox(7, "Exit now?\nReally?", "Tandry", MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL);

  const auto& record = headless().record();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].kind, DialogKind::kMessageBox);
  EXPECT_EQ(record[0].caption, "Tandry Manager");
  EXPECT_EQ(record[0].text, "Windows Sockets not available.");
  // MB_OK is 0, so only the 0x30 of MB_ICONWARNING remains.
  EXPECT_EQ(record[0].flags, 0x30u);
  EXPECT_EQ(record[0].result, IDOK);
  EXPECT_TRUE(record[0].modal);
  EXPECT_TRUE(record[0].ended);

  EXPECT_EQ(record[1].caption, "Tandry");
  EXPECT_EQ(record[1].text, "Exit now?\nReally?");
  // 0x4 for MB_YESNO, 0x20 for MB_ICONQUESTION and 0x1000 for MB_SYSTEMMODAL.
  EXPECT_EQ(record[1].flags, 0x1024u);
  EXPECT_EQ(record[1].result, IDNO);
  // The message text is itself a control, listed before the buttons, and button texts keep their &
  // marks.
  std::vector<std::pair<int, std::string>> controls;
  for (const auto& c : record[1].controls) controls.emplace_back(c.id, c.text);
  const std::vector<std::pair<int, std::string>> expected = {
      {kMessageTextId, "Exit now?\nReally?"}, {IDYES, "&Yes"}, {IDNO, "&No"}};
  EXPECT_EQ(controls, expected);
}

TEST_F(MessageBoxTest, ScriptAnswerThatDoesNotFitFallsBackToTheDefault) {
  // A box has no edit and no button 7: the answer is dropped, not waited on.
  headless().SetScript({Answer::Press(IDNO)});
  // MB_DEFBUTTON2 makes Cancel the default, which tells the fallback apart from simply taking the
  // first button.
  EXPECT_EQ(MessageBox(0, "t", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  headless().SetScript({Answer::Type(1000, "x")});
  EXPECT_EQ(MessageBox(0, "t", "c", MB_OK), IDOK);
  headless().SetScript({Answer::TimeOut()});
  EXPECT_EQ(MessageBox(0, "t", "c", MB_YESNO), IDYES);
  const auto& record = headless().record();
  // SetScript replaces the script but leaves the record alone, so all three boxes are still there.
  ASSERT_EQ(record.size(), 3u);
  for (const auto& shown : record) EXPECT_TRUE(shown.scriptMismatch);
}

TEST_F(MessageBoxTest, UnknownButtonSetFailsWithoutShowing) {
  // The low four bits select the button set and the known sets end at 5, MB_RETRYCANCEL. 6 is the
  // first value past them, and 0xF fails whatever icon flag comes with it. The result 0 is no
  // button's id.
  EXPECT_EQ(MessageBox(0, "t", "c", 6), 0);
  EXPECT_EQ(MessageBox(0, "t", "c", 0xF | MB_ICONSTOP), 0);
  EXPECT_TRUE(headless().record().empty());
}

}  // namespace
