// The conduits' own dialogs: the network-settings and expense action dialogs
// opened through their plug-ins' configuration entry as the manager calls
// it, and the mail action dialog's Mail Setup path; each worked through its
// widgets, captured, and what it answered checked in the record.
#include <dlfcn.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "conduits/expense/expense_action_dialog.h"
#include "conduits/mail/dialog/mail_action_dialog.h"
#include "conduits/netsettings/service_action_dialog.h"
#include "conduits/shell/tests/loaded_conduit.h"
#include "manager/conduit/conduit_api.h"
#include "platform/files/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui_qt/tests/qt_test_util.h"
#include "suite/vdcmn21/action_dialog.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform;
using namespace platform::ui;
using platform::ui_qt::DialogWindow;
using qt_test::Case;
using qt_test::Click;
using qt_test::TextOf;
using qt_test::WidgetOf;

// The cases given to Run hold a name, a function that opens the dialog, the texts expected by
// control id, the user's steps, the expected result and, where needed, a check made afterwards.
class QtConduitDialogsTest : public qt_test::DialogCaseTest {
 protected:
  testsupport::TempHome home;
};

QRadioButton* Radio(DialogWindow& w, int id) {
  return WidgetOf<QRadioButton>(w, id);
}

TEST_F(QtConduitDialogsTest, ServiceActionDialogInstallsOrDoesNothingAndSetsTheDefault) {
  // The plug-in is loaded once and serves both cases below. They also share the record, so the
  // second dialog opens on what the first one stored.
  testconduit::LoadedConduit plugin(DIALCOND_PATH);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  ConduitActionRecord record{};
  record.syncType = SYNC_FAST;  // shown as do nothing
  // The configuration entry returns a status and no button id, so the opener turns 0 into IDOK and
  // anything else into IDCANCEL, which the case can compare with its expected result.
  Run({"service-action",
       [&] { return plugin.configure(&record) == 0 ? IDOK : IDCANCEL; },
       {{IDC_SERVICE_GROUP, "Tandry Action for Install Service Templates"},
        {IDC_SERVICE_INSTALL, "&Install service (.SVT)"},
        {IDC_SERVICE_DO_NOTHING, "Do &nothing"},
        {IDC_SERVICE_SET_AS_DEFAULT, "Se&t as default"},
        {IDOK, "OK"},
        {IDCANCEL, "Cancel"},
        {IDC_SERVICE_HELP, "&Help"}},
       [](Dialog& d, DialogWindow& w) {
         EXPECT_EQ(d.templateId(), IDD_SERVICE_ACTION);
         auto* box = WidgetOf<QGroupBox>(w, IDC_SERVICE_GROUP);
         ASSERT_NE(box, nullptr);
         EXPECT_EQ(box->title(), "Tandry Action for Install Service Templates");
         ASSERT_TRUE(Radio(w, IDC_SERVICE_INSTALL) && Radio(w, IDC_SERVICE_DO_NOTHING));
         EXPECT_EQ(Radio(w, IDC_SERVICE_INSTALL)->parentWidget(), box);
         EXPECT_TRUE(Radio(w, IDC_SERVICE_DO_NOTHING)->isChecked());
         EXPECT_EQ(w.RadioGroupOf(IDC_SERVICE_INSTALL), w.RadioGroupOf(IDC_SERVICE_DO_NOTHING));
         auto* icon = WidgetOf<QPushButton>(w, IDC_SERVICE_INSTALL_ICON);
         ASSERT_NE(icon, nullptr);
         // A button without an icon would still pass the null check above, so the bitmap is looked
         // for separately.
         EXPECT_FALSE(icon->icon().isNull()) << "the choice's bitmap";
         Click(w, IDC_SERVICE_INSTALL);
         Click(w, IDC_SERVICE_SET_AS_DEFAULT);
         // Both clicks must reach the model before Enter ends the dialog, and the window must have
         // cleared the other radio before it is looked at.
         MessageLoop::Current().Pump(20);
         EXPECT_FALSE(Radio(w, IDC_SERVICE_DO_NOTHING)->isChecked());
         // The key goes to the window and not to a button, so the expected IDOK also shows that OK
         // is the default.
         QTest::keyClick(&w, Qt::Key_Return);
       },
       IDOK,
       [&] {
         // Install is stored as a desktop overwrite, and the marked Set as default makes it
         // permanent.
         EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
         EXPECT_EQ(record.choiceFlag, kChoicePermanent);
       }});

  // The record still holds the installed choice, so Install is marked on opening. Do nothing is
  // then marked and Escape pressed: the result is IDCANCEL and the record keeps its desktop
  // overwrite. The list of texts is empty because the first case has checked them.
  Run({"service-action-cancel",
       [&] { return plugin.configure(&record) == 0 ? IDOK : IDCANCEL; },
       {},
       [](Dialog&, DialogWindow& w) {
         EXPECT_TRUE(Radio(w, IDC_SERVICE_INSTALL)->isChecked());
         Click(w, IDC_SERVICE_DO_NOTHING);
         QTest::keyClick(&w, Qt::Key_Escape);
       },
       IDCANCEL,
       [&] { EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES); }});
}

TEST_F(QtConduitDialogsTest, ExpenseActionDialogOffersOnlySynchronizeAndDoNothing) {
  testconduit::LoadedConduit plugin(COSTCOND_PATH);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  ConduitActionRecord record{};
  // This dialog shows the fast sync as Synchronize, unlike the service dialog above, which shows
  // the same value as do nothing.
  record.syncType = SYNC_FAST;
  Run({"expense-action",
       [&] { return plugin.configure(&record) == 0 ? IDOK : IDCANCEL; },
       {{IDC_ACTION_SYNCHRONIZE, "Synchronize the files"},
        {IDC_ACTION_DESKTOP_OVERWRITES, "Desktop overwrites handheld"},
        {IDC_ACTION_HANDHELD_OVERWRITES, "Handheld overwrites Desktop"},
        {IDC_ACTION_DO_NOTHING, "Do Nothing"},
        {IDC_ACTION_SET_AS_DEFAULT, "Set As Default"},
        {IDOK, "OK"},
        {IDCANCEL, "Cancel"}},
       [](Dialog& d, DialogWindow& w) {
         EXPECT_EQ(d.templateId(), IDD_TANDRY_ACTION);
         EXPECT_EQ(w.windowTitle(), "Change Tandry Action");
         auto* box = WidgetOf<QGroupBox>(w, IDC_ACTION_GROUP);
         ASSERT_NE(box, nullptr);
         EXPECT_EQ(box->title(), "Expense");
         struct Choice {
           int radio;
           int bitmap;
           bool enabled;
         };
         // All four choices are present, each with its picture. The two overwrites are shown but
         // disabled, and a picture must be greyed together with its radio.
         const std::vector<Choice> choices = {
             {IDC_ACTION_SYNCHRONIZE, IDC_EXPENSE_BITMAP_SYNCHRONIZE, true},
             {IDC_ACTION_DESKTOP_OVERWRITES, IDC_EXPENSE_BITMAP_DESKTOP_OVERWRITES, false},
             {IDC_ACTION_HANDHELD_OVERWRITES, IDC_EXPENSE_BITMAP_HANDHELD_OVERWRITES, false},
             {IDC_ACTION_DO_NOTHING, IDC_EXPENSE_BITMAP_DO_NOTHING, true},
         };
         for (const Choice& c : choices) {
           ASSERT_NE(Radio(w, c.radio), nullptr) << c.radio;
           EXPECT_EQ(Radio(w, c.radio)->isEnabled(), c.enabled) << c.radio;
           ASSERT_NE(WidgetOf(w, c.bitmap), nullptr) << c.bitmap;
           EXPECT_EQ(WidgetOf(w, c.bitmap)->isEnabled(), c.enabled) << c.bitmap;
           // The pictures sized the box before it was shown: no text is cut.
           EXPECT_GE(Radio(w, c.radio)->width(), Radio(w, c.radio)->sizeHint().width()) << c.radio;
           EXPECT_GE(WidgetOf(w, c.bitmap)->height(), WidgetOf(w, c.bitmap)->sizeHint().height());
         }
         EXPECT_TRUE(Radio(w, IDC_ACTION_SYNCHRONIZE)->isChecked());
         // A disabled choice cannot be taken.
         QTest::mouseClick(Radio(w, IDC_ACTION_DESKTOP_OVERWRITES), Qt::LeftButton);
         Click(w, IDC_ACTION_DO_NOTHING);
         MessageLoop::Current().Pump(20);
         // Read from the model and not from the widgets, since the model is what the record is
         // filled from.
         EXPECT_TRUE(d.IsChecked(IDC_ACTION_DO_NOTHING));
         EXPECT_FALSE(d.IsChecked(IDC_ACTION_DESKTOP_OVERWRITES));
         Click(w, IDOK);
       },
       IDOK,
       [&] {
         // Do Nothing was taken and Set As Default left unmarked, so the answer counts for the
         // next session.
         EXPECT_EQ(record.syncType, SYNC_DO_NOTHING);
         EXPECT_EQ(record.choiceFlag, kChoiceNextSession);
       }});

  // Opens on the Do Nothing stored by the case above. Synchronize is marked and then dropped with
  // the Cancel button, so the record must still say Do Nothing.
  Run({"expense-action-cancel",
       [&] { return plugin.configure(&record) == 0 ? IDOK : IDCANCEL; },
       {},
       [](Dialog&, DialogWindow& w) {
         EXPECT_TRUE(Radio(w, IDC_ACTION_DO_NOTHING)->isChecked());
         Click(w, IDC_ACTION_SYNCHRONIZE);
         Click(w, IDCANCEL);
       },
       IDCANCEL,
       [&] { EXPECT_EQ(record.syncType, SYNC_DO_NOTHING); }});
}

// Mail with no settings yet: the dialog offers the setup tool before it
// shows; the tool's settings show, and the Setup button runs it again.
class QtMailSetupTest : public QtConduitDialogsTest {
 protected:
  // Prepares a user folder without sync.ini and a stand-alone setup script beside it, then points
  // the record at that folder. The base set-up runs first, since the rest builds on its fixture.
  void SetUp() override {
    QtConduitDialogsTest::SetUp();
    folder = JoinPath(home.path(), "Ann");
    ASSERT_TRUE(MakeDirs(folder));
    // Beside the users' folder, where the dialog looks first. A first run
    // sets up Ann's account, a second one Bob's.
    const std::string tool = JoinPath(home.path(), "quillset");
    // The script takes the user's folder as its second argument. It looks for sync.ini before the
    // redirection creates it: the first run finds none and writes ann, the second finds the file
    // and writes bob. The doubled backslashes leave \n for the shell's printf to turn into line
    // ends.
    std::ofstream(tool) << "#!/bin/sh\n"
                           "ini=\"$2/sync.ini\"\n"
                           "if [ -e \"$ini\" ]; then who=bob; else who=ann; fi\n"
                           "printf '[Mail]\\nSystem=Maildir\\nInterface=mapi32\\n"
                           "UserAccount=%s\\n' \"$who\" > \"$ini\"\n";
    // A file made by a stream has no execute permission, so the owner is given it here; without it
    // the dialog could not run the script.
    ASSERT_EQ(chmod(tool.c_str(), 0700), 0);
    std::strncpy(record.userFolder, folder.c_str(), sizeof record.userFolder - 1);
    // Differs from the choice the dialog makes after a setup, so one test can see the record
    // change and the other can see it left alone.
    record.syncType = SYNC_DO_NOTHING;
  }
  std::string folder;
  // Zeroed at construction, so the bounded copy in SetUp leaves the folder terminated.
  ConduitActionRecord record{};
};

TEST_F(QtMailSetupTest, YesRunsTheSetupToolAndTheDialogShowsWhatItWrote) {
  std::vector<std::string> boxes;
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    // One hook serves both windows: the question comes first and is answered here, and the return
    // keeps its widgets from being taken for those of the mail dialog.
    if (d.kind() == DialogKind::kMessageBox) {
      boxes.push_back(d.text());
      EXPECT_EQ(w.windowTitle(), "Vorn Mail Setup");
      EXPECT_EQ(TextOf(WidgetOf(w, IDYES)), "&Yes");
      qt_test::Screenshot(w, "mail-setup-ask");
      // Enter presses the default button. That this is Yes follows from the settings the dialog
      // shows next, which only the tool could have written.
      QTest::keyClick(&w, Qt::Key_Return);
      return;
    }
    if (acted) return;
    acted = true;
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_MAIL_SYSTEM)), "Maildir");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_MAIL_ACCOUNT)), "ann");
    EXPECT_FALSE(WidgetOf(w, IDC_MAIL_USER_LABEL)->isHidden());
    // The record came in as do nothing; having just been set up, the dialog proposes synchronizing
    // and marks it as the default.
    EXPECT_TRUE(Radio(w, IDC_MAIL_SYNCHRONIZE)->isChecked()) << "set up: synchronize";
    EXPECT_TRUE(WidgetOf<QCheckBox>(w, IDC_MAIL_SET_AS_DEFAULT)->isChecked());
    qt_test::Screenshot(w, "mail-setup-done");
    // The second run finds the file of the first, so the account changes from ann to bob. The loop
    // is pumped before the label is read, so that the press is handled and the new settings are
    // shown.
    Click(w, IDC_MAIL_SETUP);
    MessageLoop::Current().Pump(20);
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_MAIL_ACCOUNT)), "bob");
    QTest::keyClick(&w, Qt::Key_Return);
  });
  EXPECT_EQ(RunMailActionDialog(&record, {}), kConfigConfirmed);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
  // Exactly one question is expected: the Setup button runs the tool without asking again.
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Your mail is not setup for use.  Would you like to set it up now?"});
  // The proposed choice was accepted unchanged: synchronize is stored as the fast sync, and the
  // default box, still marked, makes it permanent.
  EXPECT_EQ(record.syncType, SYNC_FAST);
  EXPECT_EQ(record.choiceFlag, kChoicePermanent);
}

TEST_F(QtMailSetupTest, NoLeavesTheDialogUnshownAndTheRecordAsItWas) {
  bool dialogShown = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    // If the dialog did open, it is noted and cancelled, so the test fails on its flag instead of
    // waiting for an answer.
    if (d.kind() != DialogKind::kMessageBox) {
      dialogShown = true;
      Click(w, IDCANCEL);
      return;
    }
    Click(w, IDNO);
  });
  EXPECT_EQ(RunMailActionDialog(&record, {}), kConfigCancelled);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(record.syncType, SYNC_DO_NOTHING);
  // The tool's one effect is to write this file, so its absence shows that the tool did not run.
  EXPECT_FALSE(FileExists(JoinPath(folder, "sync.ini")));
}

}  // namespace
