// The dialogs where the user chooses what runs: the Custom dialog, the Setup
// sheet and the mail action dialog, each opened through its own entry as
// the program opens it, worked through its widgets, captured, and its
// outcome checked in what it writes.
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conduits/mail/dialog/mail_action_dialog.h"
#include "manager/conduit/conduit_api.h"
#include "manager/conduits/conduit_dll.h"
#include "manager/conduits/conduit_list.h"
#include "manager/dialogs/custom_dialog.h"
#include "manager/dialogs/setup_pages.h"
#include "manager/dialogs/setup_sheet.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui_qt/tests/qt_test_util.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform;
using namespace platform::ui;
using platform::ui_qt::DialogWindow;
using qt_test::Click;
using qt_test::TextOf;
using qt_test::WidgetOf;

// The tests below share one shape: an answer hook is set on frontEnd, the dialog's entry is called
// and does not return until the hook has pressed a closing button, then the hook is cleared. The
// hooks capture the test's locals by reference, so they must be cleared before those locals go out
// of scope.
class QtChoiceDialogsTest : public qt_test::QtTest {
 protected:
  // A box that comes up meanwhile is answered with its default button.
  testsupport::TempHome home;
};

// A conduit whose configuration answers desktop overwrites, this session only.
class ChangingEntry : public CConduitDLL {
 public:
  // The creator is set before the entry goes into a list, because both the name hook and the
  // stored preference are keyed on it.
  ChangingEntry(CConduitList* owner, uint32_t creator) : CConduitDLL(owner, 0) {
    SetCreator(creator);
  }
  // The answer is the same for both entries, so the Tasks and Memos rows start from the same
  // action and a later difference in a row comes from the change made in the dialog.
  bool SyncTypeToAction(int32_t& out) override {
    out = ACTION_SYNCHRONIZE;
    return true;
  }
  // Writes its answer into the caller's record without opening a dialog of its own, so the hook
  // need not deal with a nested one. The choice flag decides where the answer ends up: a
  // next-session choice is looked up later among the user's temporary preferences.
  int32_t ConfigureEntry(CUser*, ConduitActionRecord* record, int32_t*) override {
    ++configured;
    record->syncType = SYNC_DESKTOP_OVERWRITES;
    record->choiceFlag = kChoiceNextSession;
    return 0;
  }
  // Counts the configuration calls, so the test can tell one press of Change from none or from
  // two.
  int configured = 0;
};

TEST_F(QtChoiceDialogsTest, CustomDialogShowsAccountsAndActionsAndChangesOne) {
  const std::string base = DataDir();
  ASSERT_TRUE(MakeDirs(base));
  CUserMgr users;
  users.Load(base);
  ASSERT_EQ(users.AddUser(std::make_unique<CUser>("Ann", 300)), kUserMgrOk);
  ASSERT_EQ(users.AddUser(std::make_unique<CUser>("Bob", 301)), kUserMgrOk);
  // AddUser takes ownership of the user, so the test gets its pointer back by name. Starting from
  // null lets the assertion catch a lookup that found nothing.
  CUser* ann = nullptr;
  users.FindByName("Ann", ann);
  ASSERT_NE(ann, nullptr);

  constexpr uint32_t kTasks = 0x7461736B, kMemo = 0x6D656D6F;
  CConduitList sync;
  CInstallConduitList install;
  CBackupConduitList backup;
  ChangingEntry* tasks = nullptr;
  for (uint32_t creator : {kTasks, kMemo}) {
    auto entry = std::make_unique<ChangingEntry>(&sync, creator);
    // The plain pointer is taken before the move below empties entry. It stays valid only while
    // the list keeps the conduit.
    if (creator == kTasks) tasks = entry.get();
    std::unique_ptr<CConduitDLL> base(std::move(entry));
    ASSERT_TRUE(sync.InsertByPriority(base));
  }
  CustomDialogHooks hooks;
  hooks.displayName = [&](CConduitDLL& entry, const CUser*, std::string& name) {
    name = entry.creator() == kTasks ? "Tasks\tkeeps your to-do list" : "Memos";
    return true;
  };
  // The dialog is given pointers to the lists, the user manager and Ann, so all of them are
  // declared before it and outlive it.
  CCustomDlg custom(&install, &sync, &backup, &users, ann, 0, hooks);

  std::vector<std::string> before, after;
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& dialog, DialogWindow& w) {
    // It waits first while it fills itself, disabled; the user acts once it is ready.
    if (&dialog != &custom || !dialog.IsItemEnabled(IDOK) || acted) return;
    // Set before the widgets are worked: if the hook is called again while Pump runs the loop
    // below, that call returns at once instead of repeating the steps.
    acted = true;
    auto* accounts = WidgetOf<QComboBox>(w, IDC_CUSTOM_ACCOUNT);
    auto* list = WidgetOf<QListWidget>(w, IDC_CUSTOM_LIST);
    // A failed ASSERT leaves only the hook, not the test. That is why the row counts are asserted
    // again after DoModal, before the rows are indexed.
    ASSERT_TRUE(accounts && list);
    EXPECT_EQ(accounts->count(), 2);
    EXPECT_EQ(accounts->currentText(), "Ann");
    ASSERT_EQ(list->count(), 2);
    for (int row = 0; row < list->count(); ++row)
      before.push_back(list->item(row)->text().toStdString());
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_CUSTOM_CHANGE)), "&Change...");
    qt_test::Screenshot(w, "custom");

    // Change works on the selected row, so the row is picked first. Row 0 is Tasks, which was
    // inserted before Memos.
    list->setCurrentRow(0);
    Click(w, IDC_CUSTOM_CHANGE);
    // Clicks reach the model from the message loop, so the loop must run before the rows are read
    // again.
    MessageLoop::Current().Pump(20);
    for (int row = 0; row < list->count(); ++row)
      after.push_back(list->item(row)->text().toStdString());
    Click(w, IDOK);
  });
  EXPECT_EQ(custom.DoModal(), IDOK);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
  EXPECT_EQ(tasks->configured, 1);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(before[0].substr(0, 6), "Tasks\t") << "the name is cut at its tab";
  EXPECT_NE(after[0], before[0]) << "the changed action shows";
  EXPECT_EQ(after[1], before[1]);
  // The conduit answered with a SYNC_ value, while the preference holds an ACTION_ value. This
  // checks both the translation and that the dialog stored the result on Ann under the Tasks
  // creator.
  int32_t action = -1;
  EXPECT_EQ(ann->FindTemporaryPreference(kTasks, action), 0);
  EXPECT_EQ(action, ACTION_DESKTOP_OVERWRITES);
}

TEST_F(QtChoiceDialogsTest, SetupSheetShowsTheActivityAsRadiosInABoxAndSwitchesPages) {
  const std::string dev = JoinPath(home.path(), "dev");
  ASSERT_TRUE(MakeDirs(dev));
  const std::string port = JoinPath(dev, "ttyS0");
  // The temporary stream creates an empty file and closes it at the end of the statement. A plain
  // file is enough to serve as a port under the test's own device root.
  std::ofstream(port) << "";
  // Both connections are set to the one port that exists, so the Local page has a stored port to
  // select when it is shown.
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, port.c_str()), CONDREG_OK);
  ASSERT_EQ(SetPortName(CONDREG_PORT_MODEM, port.c_str()), CONDREG_OK);
  std::vector<int32_t> activities;
  setup::SetupHost host;
  host.devRoot = dev;
  // Records the values instead of storing them, so the test sees how often the sheet reports as
  // well as what. Returning true tells the sheet that the value was taken.
  host.setActivity = [&](int32_t v) {
    activities.push_back(v);
    return true;
  };

  using namespace setup;
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& dialog, DialogWindow& w) {
    // The box check comes first, so message boxes are still answered after the sheet itself has
    // been worked.
    if (qt_test::AnsweredABox(dialog, w) || acted) return;
    acted = true;
    auto* box = WidgetOf<QGroupBox>(w, IDC_ACTIVITY_GROUP);
    auto* always = WidgetOf<QRadioButton>(w, IDC_ACTIVITY_ALWAYS);
    auto* manual = WidgetOf<QRadioButton>(w, IDC_ACTIVITY_MANUAL);
    ASSERT_TRUE(box && always && manual);
    EXPECT_EQ(box->title(), "Tandry Manager");
    EXPECT_EQ(manual->parentWidget(), box);
    EXPECT_EQ(TextOf(manual), "&Manual (you start the Tandry Manager yourself)");
    EXPECT_TRUE(always->isChecked()) << "the stored activity, 0 when none";
    // The controls of the Local page already exist while General is shown; switching pages hides
    // and shows them.
    EXPECT_TRUE(WidgetOf(w, IDC_PORT_LIST)->isHidden());
    // The page buttons stand above the page, OK below it.
    const auto top = [&](int id) { return WidgetOf(w, id)->mapTo(&w, QPoint(0, 0)).y(); };
    // The radios sit inside the group box, so positions are mapped to the window before they are
    // compared. A smaller y is higher up, and equal tops put the two page buttons in one row.
    EXPECT_LT(top(IDC_SHEET_TAB_GENERAL), top(IDC_ACTIVITY_GROUP));
    EXPECT_EQ(top(IDC_SHEET_TAB_MODEM), top(IDC_SHEET_TAB_GENERAL));
    EXPECT_GT(top(IDOK), top(IDC_ACTIVITY_GROUP));
    qt_test::Screenshot(w, "setup-general");

    manual->click();
    MessageLoop::Current().Pump(20);
    // Marking Manual must clear Always in the window, and the next line checks that the mark has
    // reached the model too.
    EXPECT_FALSE(always->isChecked());
    EXPECT_TRUE(dialog.IsChecked(IDC_ACTIVITY_MANUAL));

    // The page is switched before OK is pressed, so the activity chosen on General must survive
    // leaving that page.
    Click(w, IDC_SHEET_TAB_LOCAL);
    MessageLoop::Current().Pump(20);
    EXPECT_TRUE(box->isHidden());
    auto* ports = WidgetOf<QComboBox>(w, IDC_PORT_LIST);
    ASSERT_NE(ports, nullptr);
    EXPECT_FALSE(ports->isHidden());
    EXPECT_EQ(ports->currentText().toStdString(), port);
    qt_test::Screenshot(w, "setup-local");
    Click(w, IDOK);
  });
  RunSetupSheet(host);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
  // The sheet opened on Always, which is 0; Manual was clicked, and OK reported 2. The list must
  // hold that one value: neither the click nor the page switch may report on its own.
  EXPECT_EQ(activities, std::vector<int32_t>{2});
}

TEST_F(QtChoiceDialogsTest, MailActionDialogChoiceIsOneRadioOfAGroupAndOkWritesIt) {
  const std::string folder = JoinPath(home.path(), "Ann");
  ASSERT_TRUE(MakeDirs(folder));
  // With mail settings already in the user's folder, the dialog opens directly and does not offer
  // the setup tool first. The stream is closed by the end of the statement, before the dialog
  // reads the file.
  std::ofstream(JoinPath(folder, "sync.ini")) << "[Mail]\nSystem=Maildir\nInterface=mapi32\n"
                                                 "UserAccount=ann\n";
  ConduitActionRecord record{};
  // The record starts zeroed and the copy stops one byte short of the array, so the folder stays
  // terminated even if the path is too long.
  std::strncpy(record.userFolder, folder.c_str(), sizeof record.userFolder - 1);
  record.syncType = SYNC_FAST;

  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& dialog, DialogWindow& w) {
    if (qt_test::AnsweredABox(dialog, w) || acted) return;
    acted = true;
    auto* sync = WidgetOf<QRadioButton>(w, IDC_MAIL_SYNCHRONIZE);
    auto* desktop = WidgetOf<QRadioButton>(w, IDC_MAIL_DESKTOP_OVERWRITES);
    auto* nothing = WidgetOf<QRadioButton>(w, IDC_MAIL_DO_NOTHING);
    ASSERT_TRUE(sync && desktop && nothing);
    EXPECT_EQ(TextOf(nothing), "Do &Nothing");
    EXPECT_EQ(w.RadioGroupOf(IDC_MAIL_SYNCHRONIZE), w.RadioGroupOf(IDC_MAIL_DO_NOTHING));
    // The default check box belongs to no radio group, so marking a choice cannot clear it.
    EXPECT_EQ(w.RadioGroupOf(IDC_MAIL_SET_AS_DEFAULT), nullptr);
    EXPECT_TRUE(sync->isChecked());
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_MAIL_SYSTEM)), "Maildir");
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_MAIL_ACCOUNT)), "ann");
    EXPECT_TRUE(WidgetOf(w, IDC_MAIL_SYSTEM)->isEnabled());
    // Each choice's picture stands beside it, drawn without its caption,
    // and every choice shows its whole text.
    const int radios[] = {IDC_MAIL_SYNCHRONIZE, IDC_MAIL_DESKTOP_OVERWRITES, IDC_MAIL_DO_NOTHING};
    // The pictures and the radios are paired by index, so radios must follow the order of
    // kMailBitmapButtons and have an entry for each of its buttons.
    for (size_t i = 0; i < kMailBitmapButtons.size(); ++i) {
      QWidget* radio = WidgetOf(w, radios[i]);
      auto* picture = WidgetOf<QPushButton>(w, kMailBitmapButtons[i]);
      ASSERT_NE(picture, nullptr);
      EXPECT_TRUE(picture->text().isEmpty());
      EXPECT_FALSE(picture->toolTip().isEmpty());
      const QRect r(radio->mapTo(&w, QPoint(0, 0)), radio->size());
      const QRect p(picture->mapTo(&w, QPoint(0, 0)), picture->size());
      // QRect's right edge is left + width - 1, so a picture at x 10 that is 32 wide ends at 41,
      // and a radio starting at 42 passes. The next check lets the two differ in height, as long
      // as the radio's middle falls within the picture.
      EXPECT_LT(p.right(), r.left()) << i;
      EXPECT_TRUE(p.top() <= r.center().y() && r.center().y() <= p.bottom()) << i;
      EXPECT_GE(radio->width(), radio->sizeHint().width()) << i;
    }
    qt_test::Screenshot(w, "mail-action");

    // "Do Nothing" greys the settings; the setup button stays.
    nothing->click();
    MessageLoop::Current().Pump(20);
    EXPECT_FALSE(sync->isChecked());
    EXPECT_FALSE(WidgetOf(w, IDC_MAIL_SYSTEM)->isEnabled());
    EXPECT_TRUE(WidgetOf(w, IDC_MAIL_SETUP)->isEnabled());
    // Taking another choice after Do Nothing must bring the settings back, and it is also the
    // choice that OK writes to the record.
    desktop->click();
    MessageLoop::Current().Pump(20);
    EXPECT_FALSE(nothing->isChecked());
    EXPECT_TRUE(WidgetOf(w, IDC_MAIL_SYSTEM)->isEnabled());
    qt_test::Screenshot(w, "mail-action-desktop");
    Click(w, IDOK);
  });
  EXPECT_EQ(RunMailActionDialog(&record, {}), kConfigConfirmed);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  // Set as default was left alone, so the choice holds for the next session and is not permanent.
  EXPECT_EQ(record.choiceFlag, kChoiceNextSession);
}

}  // namespace
