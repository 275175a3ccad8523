// The manager's prompts during a session and its account dialogs, opened as
// the manager opens them, answered through their widgets, captured, and
// their answers and what they stored checked.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "manager/app/exit_dialog.h"
#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/manager_templates.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/dialogs/users_dialog.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui_qt/tests/qt_test_util.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform;
using namespace platform::ui;
using platform::ui_qt::DialogWindow;
using qt_test::Case;
using qt_test::Click;
using qt_test::TextOf;
using qt_test::WidgetOf;

class QtPromptsTest : public qt_test::DialogCaseTest {
 protected:
  // googletest builds a new fixture for each test, so each one starts with a home of its own.
  testsupport::TempHome home;
};

// Also false when the id has no push button at all, so a false answer does not prove that the
// button exists.
bool IsDefault(DialogWindow& w, int id) {
  auto* button = WidgetOf<QPushButton>(w, id);
  return button && button->isDefault();
}

// A prompt as the session opens it: its dismiss time from the settings.
template <typename Prompt>
int Timed(Prompt& prompt) {
  // Must come before DoModal, which runs until the prompt is answered. The profile and exit
  // questions below call DoModal directly and go without this step.
  LoadDismissTime(prompt);
  return prompt.DoModal();
}

TEST_F(QtPromptsTest, SessionPromptsShowTheirTextsAndAnswerTheirButtons) {
  // Makes an act that clicks one button. The id is captured by value because the returned function
  // is called long after press has returned.
  const auto press = [](int id) { return [id](Dialog&, DialogWindow& w) { Click(w, id); }; };
  // The key goes to the window and not to a button, so the result shows which button the dialog
  // treats as its default; Escape in the same way shows the cancel route.
  const auto enter = [](Dialog&, DialogWindow& w) { QTest::keyClick(&w, Qt::Key_Return); };
  const auto escape = [](Dialog&, DialogWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); };

  // The prompts are named locals because the cases below only hold references to them and open
  // them later, in the loop at the end.
  CPromptDlg create(IDD_CREATE_ACCOUNT, 0);
  CPromptDlg notCapable(IDD_CREATE_ACCOUNT_NOT_CAPABLE, 0);
  CPromptDlg networkOff(IDD_CREATE_ACCOUNT_NETWORK_OFF, 0);
  CPromptDlg makePrimary(IDD_MAKE_PRIMARY_PC, 0);
  CDuplicateUserDlg duplicate("Ann", 0);
  CRelayPromptDlg relay("office-pc", 0);
  CRelayPromptDlg relayLocal("office-pc", 0);
  CNoPrimaryPCDlg noPrimary("office-pc", 0);
  const std::string relayText =
      "You have turned Ferrylink OFF on your handheld and therefore the network Tandry operation "
      "did not search for your Primary PC \"office-pc\".\nYou can select to perform a Ferrylink "
      "operation with \"office-pc\", perform a Tandry operation with this local PC, or cancel.";
  // Each case gives a name, how to open the dialog, the texts expected by control id, the user's
  // act and the result DoModal must return. Later cases add a last function, checked once the
  // dialog has ended. An empty text list, as in the second relay case, checks no texts and is
  // there for the answer alone.
  const std::vector<Case> cases = {
      {"prompt-create-account",
       [&] { return Timed(create); },
       {{IDC_FIXED_2, "Create a new account on this PC?"}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}},
       enter,
       IDOK},
      {"prompt-create-account-not-capable",
       [&] { return Timed(notCapable); },
       {{IDC_FIXED_2,
         "Your handheld is set up for network Tandry operations, but this PC cannot take part in "
         "them and its 'Network' option is off.\n\nClick OK to create a new account on this PC "
         "and perform a local Tandry operation."}},
       escape,
       IDCANCEL},
      {"prompt-create-account-network-off",
       [&] { return Timed(networkOff); },
       {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
       press(IDCANCEL),
       IDCANCEL},
      {"prompt-make-primary-pc",
       [&] { return Timed(makePrimary); },
       {{IDOK, "&Yes"}, {IDCANCEL, "&No"}},
       press(IDCANCEL),
       IDCANCEL},
      {"prompt-duplicate-user",
       [&] { return Timed(duplicate); },
       {{IDC_DUPLICATE_TEXT_1,
         "Duplicate user names are not permitted. The user, 'Ann', already exists on this PC."},
        {IDC_DUPLICATE_TEXT_2,
         "If you still wish to perform a Tandry operation between this handheld and this PC, you "
         "must rename the existing 'Ann' user on the Vorn Desktop by selecting the User Dialog in "
         "the Tools menu."},
        {IDOK, "OK"}},
       enter,
       IDOK},
      {"prompt-relay",
       [&] { return Timed(relay); },
       {{IDC_RELAY_TEXT, relayText},
        {IDC_RELAY_TO_PRIMARY, "Ferrylink with office-pc"},
        {IDC_LOCAL_OPERATION, "&Local Tandry"},
        {IDCANCEL, "Cancel"}},
       [](Dialog&, DialogWindow& w) {
         // The default here is the Ferrylink button and not IDOK, so Return must end the prompt
         // with IDC_RELAY_TO_PRIMARY: the result is the id of the button that answered.
         EXPECT_TRUE(IsDefault(w, IDC_RELAY_TO_PRIMARY));
         EXPECT_FALSE(IsDefault(w, IDOK));
         QTest::keyClick(&w, Qt::Key_Return);
       },
       IDC_RELAY_TO_PRIMARY},
      {"prompt-relay-local",
       [&] { return Timed(relayLocal); },
       {},
       press(IDC_LOCAL_OPERATION),
       IDC_LOCAL_OPERATION},
      {"prompt-no-primary-pc",
       [&] { return Timed(noPrimary); },
       {{IDC_NO_PRIMARY_TEXT,
         "The Primary PC for network Tandry operations, \"office-pc\", could not be found."},
        {IDC_FIXED_2, "Would you like to perform a local Tandry operation or cancel?"},
        {IDOK, "&Local Tandry"},
        {IDCANCEL, "Cancel"}},
       press(IDOK),
       IDOK},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(QtPromptsTest, ATimedPromptCountsDownInItsCaptionUntilTheUserClicksOnIt) {
  CPromptDlg prompt(IDD_CREATE_ACCOUNT, 0);
  Run({"prompt-countdown",
       [&] { return Timed(prompt); },
       {},
       [&](Dialog& d, DialogWindow& w) {
         // The hook passes a plain Dialog, but counting() belongs to CTimedDialog. The cast is
         // unchecked and relies on this prompt being the dialog that waits.
         auto& timed = static_cast<CTimedDialog&>(d);
         EXPECT_TRUE(timed.counting());
         // On the dialog itself, away from its controls.
         QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(1, 1));
         // A click reaches the model through the message loop, so the countdown is still running
         // until the loop has been pumped.
         MessageLoop::Current().Pump(20);
         EXPECT_FALSE(timed.counting()) << "a click on the dialog stops the countdown";
         // The exact match shows that the remaining time has left the caption as well.
         EXPECT_EQ(w.windowTitle(), "Network Tandry");
         Click(w, IDOK);
       },
       IDOK});
}

TEST_F(QtPromptsTest, ProfileAndExitQuestionsReportTheirBoxOnYesOnly) {
  CProfileInstallDlg install(0);
  Run({"profile-install",
       [&] { return install.DoModal(); },
       {{IDC_FIXED_2, "Installing a profile will overwrite all data currently on the handheld."},
        {IDC_FIXED_3, "Are you sure you want to do this?"},
        {IDC_DONT_ASK_AGAIN, "&Don't ask this question again"},
        {IDOK, "&Yes"},
        {IDCANCEL, "&No"}},
       [](Dialog&, DialogWindow& w) {
         // The box must start clear, or the click that follows would untick it.
         EXPECT_FALSE(WidgetOf<QCheckBox>(w, IDC_DONT_ASK_AGAIN)->isChecked());
         Click(w, IDC_DONT_ASK_AGAIN);
         Click(w, IDOK);
       },
       IDOK,
       [&] { EXPECT_TRUE(install.dontAskAgain()); }});

  CProfileInstallDlg installNo(0);
  Run({"profile-install-no",
       [&] { return installNo.DoModal(); },
       {},
       [](Dialog& d, DialogWindow& w) {
         Click(w, IDC_DONT_ASK_AGAIN);
         // Lets the tick reach the model before it is checked there. That check matters: it shows
         // that the false result at the end comes from answering No and not from a click that got
         // lost.
         MessageLoop::Current().Pump(20);
         EXPECT_TRUE(d.IsChecked(IDC_DONT_ASK_AGAIN));
         QTest::keyClick(&w, Qt::Key_Escape);
       },
       IDCANCEL,
       [&] { EXPECT_FALSE(installNo.dontAskAgain()); }});

  CProfileWarningDlg warning(0);
  Run({"profile-warning",
       [&] { return warning.DoModal(); },
       {{IDC_FIXED_1,
         "Your handheld has profile information and you are synchronizing to an existing user "
         "account."},
        {IDOK, "&Continue"},
        {IDCANCEL, "Cancel"}},
       [](Dialog&, DialogWindow& w) {
         auto* icon = WidgetOf<QLabel>(w, IDC_WARNING_ICON);
         ASSERT_NE(icon, nullptr);
         const QImage shown = icon->pixmap().toImage();
         // Size and icon are asked of the window's own style with the same arguments a message box
         // would use, so the two images can be compared pixel by pixel on any desktop style.
         const int size = w.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &w);
         const QImage warningIcon = w.style()
                                        ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &w)
                                        .pixmap(size)
                                        .toImage();
         EXPECT_EQ(shown, warningIcon) << "the system's exclamation icon";
         Click(w, IDOK);
       },
       IDOK});

  app::CExitDlg exit(0);
  Run({"exit",
       [&] { return exit.DoModal(); },
       {{app::IDC_DONT_ASK_EXIT, "&Don't ask this question again"},
        {IDOK, "&Yes"},
        {IDCANCEL, "&No"}},
       [](Dialog&, DialogWindow& w) {
         // No pump between the click and Return: the tick must still be taken into account before
         // the dialog ends, or dontAskAgain would come back false.
         Click(w, app::IDC_DONT_ASK_EXIT);
         QTest::keyClick(&w, Qt::Key_Return);
       },
       IDOK,
       [&] { EXPECT_TRUE(exit.dontAskAgain()); }});

  // The box is left alone here, so this covers the plain No; the ticked box with a No is covered
  // by the profile question above.
  app::CExitDlg keepRunning(0);
  Run({"exit-no",
       [&] { return keepRunning.DoModal(); },
       {},
       [](Dialog&, DialogWindow& w) { Click(w, IDCANCEL); },
       IDCANCEL,
       [&] { EXPECT_FALSE(keepRunning.dontAskAgain()); }});
}

// These tests set their own answer hook instead of using Run, because one user action opens
// further dialogs and each of them has to be answered while the outer one is still running.
class QtAccountDialogsTest : public qt_test::QtTest {
 protected:
  void SetUp() override {
    // The base set-up comes first. If the folder cannot be made, the assertion fails SetUp and
    // googletest skips the test body.
    QtTest::SetUp();
    base = DataDir();
    ASSERT_TRUE(MakeDirs(base));
    users.Load(base);
  }
  CUser* Add(const std::string& name, uint32_t id) {
    auto account = std::make_unique<CUser>(name, id);
    // The pointer is taken before the move, which leaves account empty. The manager owns the user
    // from then on, so the pointer is good only while users keeps that account.
    CUser* kept = account.get();
    EXPECT_EQ(users.AddUser(std::move(account)), kUserMgrOk) << name;
    return kept;
  }
  // Reads the rows from the widget, top to bottom, so comparisons cover order as well as content.
  static std::vector<std::string> Rows(QListWidget& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i) rows.push_back(list.item(i)->text().toStdString());
    return rows;
  }

  // Members are destroyed in reverse order, so the home goes last, after the manager that was
  // loaded from it.
  testsupport::TempHome home;
  std::string base;
  CUserMgr users;
};

TEST_F(QtAccountDialogsTest, UsersDialogSwitchesFormsAndNewAddsAProfileOfTwentyCharactersAtMost) {
  Add("Alice", 1000);
  // The small id is what makes this a profile: the dialog lists it on its Profiles form, and a new
  // profile gets an id from 1 to 254. Alice with 1000 is a user.
  Add("Kids", 5);
  CUsersDlg dialog(&users, "", 0);
  LoadDismissTime(dialog);
  // One hook answers two dialogs, so each has its own flag. Both are set before anything pumps the
  // loop, because pumping inside the hook can bring about another wait and call the hook again.
  bool named = false, acted = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    if (d.templateId() == IDD_NEW_NAME && !named) {
      named = true;
      EXPECT_EQ(w.windowTitle(), "New Profile");
      EXPECT_EQ(TextOf(WidgetOf(w, IDC_NEW_NAME_LABEL)), "Enter a new profile name:");
      auto* edit = WidgetOf<QLineEdit>(w, IDC_NEW_NAME_EDIT);
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      // 22 characters are typed and the limit is 20, so the final "s!" is dropped. Both the model
      // and the widget are checked, as the two could otherwise hold different texts.
      QTest::keyClicks(edit, "Weekend with the kids!");
      MessageLoop::Current().Pump(50);
      EXPECT_EQ(d.ItemText(IDC_NEW_NAME_EDIT), "Weekend with the kid");
      EXPECT_EQ(edit->text(), "Weekend with the kid");
      qt_test::Screenshot(w, "new-name");
      QTest::keyClick(&w, Qt::Key_Return);
      return;
    }
    // Skips other dialogs, and later waits of the users dialog once its act has begun.
    if (&d != &dialog || acted) return;
    acted = true;
    // Within the hook this name hides the fixture's account manager: here users is the dialog,
    // seen as its own class.
    auto& users = static_cast<CUsersDlg&>(d);
    auto* list = WidgetOf<QListWidget>(w, IDC_USERS_LIST);
    ASSERT_NE(list, nullptr);
    // Kids exists too but is a profile, so the users form leaves it out.
    EXPECT_EQ(Rows(*list), std::vector<std::string>{"Alice"});
    EXPECT_EQ(list->currentRow(), 0) << "the only entry is selected";
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_USERS_LABEL)), "Select a user:");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_USERS_FORM)), "&Profiles...");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_USERS_NEW)), "&New...");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_HELP_BUTTON)), "&Help");
    // The Delete and Rename controls exist in the window but are explicitly hidden; isHidden tells
    // that apart from a widget that is merely not on screen yet.
    EXPECT_TRUE(WidgetOf(w, IDC_USERS_DELETE)->isHidden());
    EXPECT_TRUE(WidgetOf(w, IDC_USERS_RENAME)->isHidden());
    EXPECT_FALSE(WidgetOf(w, IDCANCEL)->isHidden());
    EXPECT_TRUE(users.counting());
    qt_test::Screenshot(w, "users");

    Click(w, IDC_USERS_FORM);
    MessageLoop::Current().Pump(20);
    EXPECT_FALSE(users.counting()) << "a button stops the countdown";
    EXPECT_EQ(w.windowTitle(), "Profiles");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_USERS_LABEL)), "Select a profile:");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_USERS_FORM)), "&Users...");
    // The list pointer fetched before the switch is still used: changing forms refills the same
    // widget.
    EXPECT_EQ(Rows(*list), std::vector<std::string>{"Kids"});

    Click(w, IDC_USERS_NEW);
    // The New Profile dialog opens and runs inside this pump. The hook is entered again, types the
    // name and accepts it, so by the time the pump returns the entry is in the list.
    MessageLoop::Current().Pump(20);
    EXPECT_TRUE(named);
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"Kids", "Weekend with the kid"}));
    EXPECT_EQ(list->currentRow(), 1) << "the new entry is selected";
    qt_test::Screenshot(w, "users-profiles");
    Click(w, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  frontEnd->SetAnswerHook(nullptr);
  ASSERT_TRUE(acted);
  ASSERT_NE(dialog.chosen(), nullptr);
  EXPECT_EQ(dialog.chosen()->GetName(), "Weekend with the kid");
  EXPECT_GE(dialog.chosen()->GetId(), 1u);
  EXPECT_LE(dialog.chosen()->GetId(), 254u);
  // A second manager loads the same folder, which shows that the profile was written to disk and
  // is not just in the first manager's memory.
  CUserMgr disk;
  disk.Load(base);
  // Starts as null so that a name that is not found fails the check below.
  CUser* saved = nullptr;
  disk.FindByName("Weekend with the kid", saved);
  EXPECT_NE(saved, nullptr);
}

TEST_F(QtAccountDialogsTest, UsersDialogEscapeCancelsAndAnEmptyNameIsRefused) {
  Add("Alice", 1000);
  CUsersDlg dialog(&users, "", 0);
  std::vector<std::string> boxes;
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    // Three dialogs can be waiting: the users dialog, the name dialog on top of it, and the
    // message box on top of that. The box is recorded and dismissed with its default button, which
    // lets the one beneath go on.
    if (d.kind() == DialogKind::kMessageBox) {
      boxes.push_back(d.text());
      Click(w, d.defaultButton());
      return;
    }
    if (d.templateId() == IDD_NEW_NAME) {
      QTest::keyClicks(WidgetOf<QLineEdit>(w, IDC_NEW_NAME_EDIT), "  ");
      Click(w, IDOK);
      // OK on a blank name brings up the message box within this pump, and the nested hook call
      // closes it. Only then can the test see whether the name dialog stayed open.
      MessageLoop::Current().Pump(20);
      EXPECT_TRUE(d.isOpen()) << "blanks are no name";
      QTest::keyClick(&w, Qt::Key_Escape);
      return;
    }
    if (acted) return;
    acted = true;
    Click(w, IDC_USERS_NEW);
    MessageLoop::Current().Pump(20);
    // Still only Alice: the refused name has added nothing.
    EXPECT_EQ(WidgetOf<QListWidget>(w, IDC_USERS_LIST)->count(), 1);
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  frontEnd->SetAnswerHook(nullptr);
  // Comparing the whole list also shows that the refusal was reported exactly once.
  EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a user name."});
  EXPECT_EQ(dialog.chosen(), nullptr);
}

TEST_F(QtAccountDialogsTest, LogDialogShowsTheLogOfTheAccountPickedInItsBox) {
  CUser* ann = Add("Ann", 300);
  CUser* kids = Add("Kids", 5);
  // Ann has never synchronised: no log. The profile has one of several lines.
  const std::string kidsFolder = JoinPath(base, kids->GetDirectory());
  ASSERT_TRUE(MakeDirs(kidsFolder));
  const std::string kidsLog = "Tandry operation started\nToDo synchronized\nOK\n";
  // The stream is a temporary, closed at the end of this statement, so the log is complete on disk
  // before the dialog opens.
  std::ofstream(JoinPath(kidsFolder, kLogFileName)) << kidsLog;

  CLogDlg log(&users, ann, 0);
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    if (acted) return;
    acted = true;
    EXPECT_EQ(w.windowTitle(), "Tandry Log");
    auto* accounts = WidgetOf<QComboBox>(w, IDC_LOG_ACCOUNT);
    ASSERT_NE(accounts, nullptr);
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_EQ(accounts->itemText(0), "Ann");
    EXPECT_EQ(accounts->itemText(1), "Kids (profile)");
    // Ann was passed to the constructor, so her entry is the one picked at the start.
    EXPECT_EQ(accounts->currentIndex(), 0);
    // Built from the folder the way the log path of Kids was, because the message quotes the full
    // path.
    const std::string missing = JoinPath(JoinPath(base, ann->GetDirectory()), kLogFileName);
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_LOG_TEXT)).toStdString(),
              "The log file " + missing + " cannot be found.");
    qt_test::Screenshot(w, "log");

    accounts->setFocus();
    // A key press moves the box from entry 0 to 1 as a user would. Setting the index in code would
    // not emit the combo box's activated signal.
    QTest::keyClick(accounts, Qt::Key_Down);
    MessageLoop::Current().Pump(20);
    EXPECT_EQ(static_cast<CLogDlg&>(d).account(), kids);
    // Looked up after the pick and not before it, and as a QPlainTextEdit, because the log has
    // several lines. The comparison below includes its final newline.
    auto* text = WidgetOf<QPlainTextEdit>(w, IDC_LOG_TEXT);
    ASSERT_NE(text, nullptr) << "the log shows on its lines";
    EXPECT_EQ(text->toPlainText().toStdString(), kidsLog);
    EXPECT_TRUE(text->isReadOnly());
    qt_test::Screenshot(w, "log-profile");
    Click(w, IDOK);
  });
  EXPECT_EQ(log.DoModal(), IDOK);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
}

}  // namespace
