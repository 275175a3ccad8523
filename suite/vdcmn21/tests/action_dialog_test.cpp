// The action dialog as its user sees it: the choice marked when it opens,
// one choice at a time, what OK and Cancel leave in it, and its help.
#include "suite/vdcmn21/action_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/ui_codes.h"

namespace {

using platform::ui::Answer;
using platform::ui::Dialog;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// Answers from a script; before each answer it may look at the dialog.
class User : public platform::ui::HeadlessFrontEnd {
 public:
  User() { SetEcho(false); }
  std::function<void(Dialog&)> beforeAnswer;
  // The hook runs before the base class handles the next scripted answer, so it sees the dialog as
  // the previous answer left it.
  void AnswerWanted(Dialog& dialog) override {
    if (beforeAnswer) beforeAnswer(dialog);
    HeadlessFrontEnd::AnswerWanted(dialog);
  }
};

// Indexed by choice number, so the order must match CTandryActionDlg::Choice: kChoiceIds[2] is the
// box for kHandheldOverwrites.
constexpr int kChoiceIds[] = {IDC_ACTION_SYNCHRONIZE, IDC_ACTION_DESKTOP_OVERWRITES,
                              IDC_ACTION_HANDHELD_OVERWRITES, IDC_ACTION_DO_NOTHING};

// Installs the scripted user as the front end for each test. TearDown takes it out again while the
// user member still exists, so no pointer to a destroyed object stays behind.
class ActionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ui::SetFrontEnd(&user); }
  void TearDown() override { platform::ui::SetFrontEnd(nullptr); }

  // Which choices the dialog shows marked, each time it waits.
  std::vector<std::vector<int>> marks;
  // Adds one entry for each wait, taken before the answer is given; what the last answer does is
  // therefore not recorded. It does not empty marks, so a test that compares the whole list clears
  // it first.
  void RecordMarks() {
    user.beforeAnswer = [this](Dialog& d) {
      std::vector<int> marked;
      for (int id : kChoiceIds) {
        if (d.IsChecked(id)) marked.push_back(id);
      }
      marks.push_back(marked);
    };
  }
  User user;
};

TEST_F(ActionDialogTest, OpensWithTheTextsTheNameAndTheChoiceMarked) {
  user.SetScript({Answer::Press(IDCANCEL)});
  CTandryActionDlg dialog;
  dialog.SetConduitName("To Do List");
  dialog.SetChoice(CTandryActionDlg::kHandheldOverwrites);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);

  ASSERT_EQ(user.record().size(), 1u);
  const platform::ui::ShownDialog& shown = user.record()[0];
  EXPECT_EQ(shown.templateId, IDD_TANDRY_ACTION);
  EXPECT_EQ(shown.caption, "Change Tandry Action");
  EXPECT_TRUE(shown.modal);
  // A control that was not shown yields "<missing>", which fails the text comparison. The checked
  // lookup below gives false for an absent control, so it is these text checks that prove the
  // boxes are there.
  auto text = [&](int id) {
    for (const auto& c : shown.controls)
      if (c.id == id) return c.text;
    return std::string("<missing>");
  };
  auto checked = [&](int id) {
    for (const auto& c : shown.controls)
      if (c.id == id) return c.checked;
    return false;
  };
  EXPECT_EQ(text(IDC_ACTION_GROUP), "To Do List");
  EXPECT_EQ(text(IDC_ACTION_SYNCHRONIZE), "Synchronize the files");
  EXPECT_EQ(text(IDC_ACTION_DESKTOP_OVERWRITES), "Desktop overwrites handheld");
  EXPECT_EQ(text(IDC_ACTION_HANDHELD_OVERWRITES), "Handheld overwrites Desktop");
  EXPECT_EQ(text(IDC_ACTION_DO_NOTHING), "Do Nothing");
  EXPECT_EQ(text(IDC_ACTION_SET_AS_DEFAULT), "Set As Default");
  EXPECT_EQ(text(IDOK), "OK");
  EXPECT_EQ(text(IDCANCEL), "Cancel");
  EXPECT_EQ(text(IDC_ACTION_HELP), "&Help");
  EXPECT_FALSE(checked(IDC_ACTION_SYNCHRONIZE));
  EXPECT_TRUE(checked(IDC_ACTION_HANDHELD_OVERWRITES));
  EXPECT_FALSE(checked(IDC_ACTION_SET_AS_DEFAULT));
}

// Runs all 16 pairs of starting and pressed choice, including those where both are the same.
TEST_F(ActionDialogTest, EachChoicePressedIsTheOnlyOneMarkedAndOkTakesIt) {
  for (int32_t start = 0; start < 4; ++start) {
    for (int32_t pick = 0; pick < 4; ++pick) {
      SCOPED_TRACE(testing::Message() << "from " << start << " to " << pick);
      marks.clear();
      RecordMarks();
      // Pressing the marked one again leaves it marked.
      user.SetScript(
          {Answer::Press(kChoiceIds[pick]), Answer::Press(kChoiceIds[pick]), Answer::Press(IDOK)});
      CTandryActionDlg dialog;
      dialog.SetChoice(start);
      EXPECT_EQ(dialog.DoModal(), IDOK);
      EXPECT_EQ(dialog.choice(), pick);
      EXPECT_FALSE(dialog.setAsDefault());
      // The entries are the state on opening, after the first press and after the repeated press,
      // just before OK. From 0 to 2 this is {404}, {406}, {406}.
      const std::vector<std::vector<int>> expected = {
          {kChoiceIds[start]}, {kChoiceIds[pick]}, {kChoiceIds[pick]}};
      EXPECT_EQ(marks, expected);
    }
  }
}

TEST_F(ActionDialogTest, SetAsDefaultIsReadOnOkAndCancelKeepsTheMembers) {
  user.SetScript({Answer::Press(IDC_ACTION_SET_AS_DEFAULT), Answer::Press(IDOK)});
  CTandryActionDlg confirmed;
  confirmed.SetChoice(CTandryActionDlg::kSynchronize);
  EXPECT_EQ(confirmed.DoModal(), IDOK);
  EXPECT_TRUE(confirmed.setAsDefault());
  EXPECT_EQ(confirmed.choice(), CTandryActionDlg::kSynchronize);

  // Both presses change what the dialog shows, but Escape ends it as a cancel without OnOK, so
  // choice 1 and an unset default must come back.
  user.SetScript({Answer::Press(IDC_ACTION_DO_NOTHING), Answer::Press(IDC_ACTION_SET_AS_DEFAULT),
                  Answer::Escape()});
  CTandryActionDlg cancelled;
  cancelled.SetChoice(CTandryActionDlg::kDesktopOverwrites);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.choice(), CTandryActionDlg::kDesktopOverwrites);
  EXPECT_FALSE(cancelled.setAsDefault());
}

TEST_F(ActionDialogTest, AChoiceOutsideTheFourMarksNoneAndOkKeepsIt) {
  marks.clear();
  RecordMarks();
  user.SetScript({Answer::Press(IDOK)});
  CTandryActionDlg dialog;
  dialog.SetChoice(7);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.choice(), 7);
  // One wait with nothing marked: the outer list holds a single empty list, which differs from
  // never having waited.
  EXPECT_EQ(marks, std::vector<std::vector<int>>{{}});
}

TEST_F(ActionDialogTest, HelpButtonAndHelpKeyAskForTheDialogsContext) {
  std::vector<uint32_t> asked;
  int waits = 0;
  user.beforeAnswer = [&](Dialog& d) {
    // The second wait comes after the Help button was handled and before Cancel is pressed. The
    // button thus asks for help first and the key second, which gives the two equal entries
    // expected below.
    if (waits++ == 1) platform::SendMessage(d.hwnd(), kActionDialogHelpMessage);
  };
  user.SetScript({Answer::Press(IDC_ACTION_HELP), Answer::Press(IDCANCEL)});
  CTandryActionDlg dialog;
  dialog.SetHelpHandler([&](uint32_t context) { asked.push_back(context); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(asked, (std::vector<uint32_t>{kActionDialogHelpContext, kActionDialogHelpContext}));
  // 399 is 0x18F, and added to 0x20000 it gives 0x2018F.
  EXPECT_EQ(kActionDialogHelpContext, 0x2018Fu);

  // Without a handler help does nothing and the dialog goes on.
  user.beforeAnswer = nullptr;
  user.SetScript({Answer::Press(IDC_ACTION_HELP), Answer::Press(IDOK)});
  CTandryActionDlg quiet;
  EXPECT_EQ(quiet.DoModal(), IDOK);
}

TEST(Vdcmn21Init, EachCallIsCounted) {
  // The counter belongs to the whole process and may already have moved, so the test measures the
  // growth from here.
  const int32_t before = Vdcmn21InitCount();
  EXPECT_EQ(InitVdcmn5DLL(), 0);
  EXPECT_EQ(InitVdcmn5DLL(), 0);
  EXPECT_EQ(Vdcmn21InitCount(), before + 2);
}

}  // namespace
