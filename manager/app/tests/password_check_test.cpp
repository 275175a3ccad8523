// The handheld password prompt of a session and its check, through the
// headless front-end's script.
#include "manager/app/tests/session_test_support.h"
#include "manager/identity/password_dialog.h"
#include "platform/ui/ui_codes.h"
#include "tests/handheld/user/handheld_password.h"

namespace apptest {
namespace {

using platform::ui::Answer;

// Runs the app's handheld password check against a scripted dialog and looks at the result, the
// time-out flag, the boxes shown, and the logs of PC and handheld. A test first calls
// ReadHandheld, which gives the handheld its password, starts the app and reads the user record.
// It then scripts the dialog's answers and runs Check, in that order, because the prompt takes its
// answers while CheckPassword is still running.
constexpr SyncResult kRefused = 0x1000800B;
const char* const kInvalidBox =
    "Invalid password.\n\nThis handheld cannot be synchronized without a valid password.";
const char* const kTimedOutText =
    "\nThe Tandry operation did not complete because there was no response to the password "
    "prompt on the Vorn Desktop.\n";

class PasswordCheckTest : public SessionTest {
 protected:
  // A session on the network transport with the handheld's record read.
  void ReadHandheld(const std::string& password) {
    // Has to be in the model before ReadUser below fetches the record; an empty string leaves the
    // model's password untouched.
    if (!password.empty()) model.password = handheld::HandheldPassword(password);
    StartApp({"-v"});
    // A fatal assertion here leaves only this helper, not the test that called it.
    ASSERT_NE(Network(), nullptr);
    OpenSync(Network());
    ASSERT_EQ(app_->CreateHandheldUser().ReadUser(), 0);
    // Emptying both records lets the tests see only what the check itself shows and logs.
    headless().Clear();
    log.clear();
  }
  SyncResult Check(bool& timedOut) {
    timedOut = true;  // cleared by the check
    return app_->CheckPassword(timedOut);
  }
  std::vector<const platform::ui::ShownDialog*> Boxes() const {
    std::vector<const platform::ui::ShownDialog*> boxes;
    // The pointers lead to the record's own entries, so read them before anything clears it.
    for (const auto& d : headless().record())
      if (d.kind == platform::ui::DialogKind::kMessageBox) boxes.push_back(&d);
    return boxes;
  }
};

TEST_F(PasswordCheckTest, TheRightPasswordPasses) {
  ReadHandheld("open sesame");
  headless().SetScript({Answer::Type(CPasswordDlg::kPasswordEdit, "open sesame")});
  bool timedOut = false;
  EXPECT_EQ(Check(timedOut), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(Shown(), std::vector<int>{CPasswordDlg::kTemplateId});
  EXPECT_TRUE(Logged("   The handheld is password-protected. Prompting."));
  EXPECT_TRUE(Logged("   Password verified."));
  EXPECT_EQ(app_->modalCount(), 0);
}

TEST_F(PasswordCheckTest, AWrongPasswordFailsWithTheStopBox) {
  ReadHandheld("open sesame");
  // One character too many, so a comparison that stopped at the end of the real password would be
  // caught.
  headless().SetScript({Answer::Type(CPasswordDlg::kPasswordEdit, "open sesame!")});
  bool timedOut = false;
  EXPECT_EQ(Check(timedOut), kRefused);
  EXPECT_FALSE(timedOut);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0]->text, kInvalidBox);
  EXPECT_EQ(Boxes()[0]->flags & platform::ui::MB_ICONMASK, platform::ui::MB_ICONSTOP);
  EXPECT_TRUE(Logged("   Invalid password."));
  EXPECT_FALSE(Logged("   Password verified."));
  EXPECT_EQ(app_->modalCount(), 0);
}

TEST_F(PasswordCheckTest, EscapeFailsLikeAWrongPasswordWithoutTheBox) {
  ReadHandheld("open sesame");
  headless().SetScript({Answer::Escape()});
  bool timedOut = false;
  EXPECT_EQ(Check(timedOut), kRefused);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Shown(), std::vector<int>{CPasswordDlg::kTemplateId});
  // Unlike a prompt that times out, one that is escaped writes nothing to the handheld's log.
  EXPECT_TRUE(model.log.empty());
}

TEST_F(PasswordCheckTest, ATimedOutPromptTellsTheHandheldsLog) {
  // Set before ReadHandheld, which starts the app.
  settings().SetNumber(managerKey(), "DefaultDismissTime", 1);
  ReadHandheld("open sesame");
  headless().SetScript({Answer::TimeOut()});
  bool timedOut = false;
  EXPECT_EQ(Check(timedOut), kRefused);
  EXPECT_TRUE(timedOut);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(model.log.find(kTimedOutText), std::string::npos) << model.log;
}

TEST_F(PasswordCheckTest, AHandheldWithoutPasswordIsNotPrompted) {
  ReadHandheld("");
  bool timedOut = false;
  EXPECT_EQ(Check(timedOut), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(Logged("   The handheld is NOT password-protected."));
}

TEST_F(PasswordCheckTest, ATextTooLongIsRefusedAndThePromptStaysOpen) {
  ReadHandheld("open sesame");
  // The 32 characters are refused with one beep. The second answer then goes to the same dialog,
  // hence one dialog shown with two answers recorded.
  headless().SetScript({Answer::Type(CPasswordDlg::kPasswordEdit, std::string(32, 'x')),
                        Answer::Type(CPasswordDlg::kPasswordEdit, "open sesame")});
  bool timedOut = false;
  EXPECT_EQ(Check(timedOut), 0);
  EXPECT_EQ(Shown(), std::vector<int>{CPasswordDlg::kTemplateId});
  EXPECT_EQ(headless().beeps().size(), 1u);
  EXPECT_EQ(headless().record()[0].answers.size(), 2u);
}

TEST_F(PasswordCheckTest, WithoutAHandheldUserThereIsNothingToCheck) {
  StartApp();
  // No user record was read here, and the flag starts as true to show that this early way out
  // clears it too.
  bool timedOut = true;
  EXPECT_EQ(app_->CheckPassword(timedOut), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(Shown().empty());
}

}  // namespace
}  // namespace apptest
