// The system's dialogs and boxes rendered by the Qt front-end from their
// models: each one opened through the port, its widgets and texts checked,
// answered through its widgets as a user would, its result checked, and a
// screenshot of it written.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/identity/password_dialog.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit/problem_dialog.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "platform/ui/toolkit/toolkit_resources.h"
#include "platform/ui_qt/bitmap_art.h"
#include "platform/ui_qt/tests/qt_test_util.h"
#include "suite/vdcmn21/action_dialog.h"
#include "suite/vdcmn21/install_dialog.h"

namespace {

using namespace platform;
using namespace platform::ui;
using platform::ui_qt::DialogWindow;

using qt_test::Click;
using qt_test::TextOf;
using qt_test::WidgetOf;

using qt_test::Case;
using QtDialogsTest = qt_test::DialogCaseTest;

// Each case opens a box with other flags and ends it in another way: Enter, Escape or a click. The
// expected result therefore checks how keys map to buttons as well as the buttons themselves.
TEST_F(QtDialogsTest, MessageBoxesShowTheirButtonsIconAndDefault) {
  // Returns a function that opens the box later, when Run calls it. The flags are captured by
  // value, because the parameter is gone by then.
  const auto box = [](uint32_t flags) {
    return [flags] { return MessageBox(0, "Replace the file?", "Tandry", flags); };
  };
  // A missing button counts as not default, so a wrong id fails an expectation instead of
  // dereferencing null.
  const auto isDefault = [](DialogWindow& w, int id) {
    auto* b = WidgetOf<QPushButton>(w, id);
    return b && b->isDefault();
  };
  // MB_DEFBUTTON2 moves the default from Yes to the second button. Enter must therefore answer
  // IDNO; without the flag it would answer IDYES.
  Run({"box-yes-no-question",
       box(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
       {{kMessageTextId, "Replace the file?"}, {IDYES, "&Yes"}, {IDNO, "&No"}},
       [&](Dialog&, DialogWindow& w) {
         EXPECT_NE(w.findChild<QLabel*>("box-icon"), nullptr);
         EXPECT_TRUE(isDefault(w, IDNO));
         EXPECT_FALSE(isDefault(w, IDYES));
         QTest::keyClick(&w, Qt::Key_Return);  // Enter presses the default button
       },
       IDNO});
  // Escape stands for Cancel when the box has such a button, although OK is the default here.
  Run({"box-ok-cancel-warning",
       box(MB_OKCANCEL | MB_ICONWARNING),
       {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
       [](Dialog&, DialogWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); },
       IDCANCEL});
  Run({"box-ok-error",
       box(MB_OK | MB_ICONSTOP),
       {{IDOK, "OK"}},
       [](Dialog&, DialogWindow& w) { Click(w, IDOK); },
       IDOK});
}

TEST_F(QtDialogsTest, ManagerAndToolkitDialogsAnswerAsTheirModelsExpect) {
  CAboutDlg about;
  Run({"about",
       [&] { return about.DoModal(); },
       {{IDC_ABOUT_TITLE, "Tandry\u00ae Manager 3.0.3"}, {IDOK, "OK"}},
       [](Dialog&, DialogWindow& w) {
         auto* notice = WidgetOf<QLabel>(w, IDC_ABOUT_NOTICE);
         ASSERT_NE(notice, nullptr);
         // The notice is a long text in a label, and without wrapping it would run on as one line.
         EXPECT_TRUE(notice->wordWrap());
         Click(w, IDOK);
       },
       IDOK});

  CPasswordDlg password(0);
  Run({"password",
       [&] { return password.DoModal(); },
       {{CPasswordDlg::kPromptLabel, "Enter the handheld's password:"}, {IDOK, "OK"}},
       [](Dialog&, DialogWindow& w) {
         auto* edit = WidgetOf<QLineEdit>(w, CPasswordDlg::kPasswordEdit);
         ASSERT_NE(edit, nullptr);
         // The edit must hide what is typed, while the dialog object still gives the plain text
         // after closing.
         EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
         QTest::keyClicks(edit, "s3cret");
         Click(w, IDOK);
       },
       IDOK,
       [&] { EXPECT_EQ(password.password(), "s3cret"); }});

  CProblemDlg problem(IDD_PROBLEM, 0);
  Run({"problem",
       [&] { return problem.DoModal(); },
       {{IDOK, "OK"}, {IDC_VIEW_LOG, "&View Log"}},
       [](Dialog&, DialogWindow& w) {
         // Escape does not end it; View Log does.
         QTest::keyClick(&w, Qt::Key_Escape);
         // Escape was sent first. Had it ended the dialog, the result would not be IDC_VIEW_LOG.
         Click(w, IDC_VIEW_LOG);
       },
       IDC_VIEW_LOG});

  CLogViewDlg logView(0);
  // Set before DoModal, so the text is there when the dialog fills its controls.
  logView.logText = "Tandry operation started\nToDo synchronized\n";
  Run({"log-view",
       [&] { return logView.DoModal(); },
       {{IDOK, "OK"}},
       [](Dialog& d, DialogWindow& w) {
         auto* text = WidgetOf<QPlainTextEdit>(w, IDC_LOG_TEXT);
         ASSERT_NE(text, nullptr) << "a text of several lines shows as one";
         // Compared with the model's text for the control, line breaks included, so the multi-line
         // widget must not change it on the way.
         EXPECT_EQ(text->toPlainText().toStdString(), d.ItemText(IDC_LOG_TEXT));
         Click(w, IDOK);
       },
       IDOK});

  // No button is pressed in this case; the dialog ends itself with IDTIMEOUT when its time runs
  // out.
  CPromptDlg timed(IDD_CREATE_ACCOUNT, 0);
  timed.SetDismissTime(2000);
  std::vector<QString> titles;
  Run({"timed-prompt",
       [&] { return timed.DoModal(); },
       {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
       [&](Dialog&, DialogWindow& w) {
         // The hook only listens: the countdown is expected to rewrite the caption, and each new
         // title is kept. The list is declared outside Run because the titles are read after the
         // window has gone, and the connection ends with the window.
         QObject::connect(&w, &QWidget::windowTitleChanged,
                          [&](const QString& title) { titles.push_back(title); });
       },
       IDTIMEOUT});
  ASSERT_FALSE(titles.empty()) << "the countdown never reached the caption";
  EXPECT_NE(titles.front().toStdString(), timed.caption());
}

TEST_F(QtDialogsTest, ConduitActionDialogsChoicesReachTheModel) {
  CTandryActionDlg action;
  action.SetConduitName("ToDo");
  // Set before opening, so that the dialog starts with this radio marked.
  action.SetChoice(CTandryActionDlg::kSynchronize);
  Run({"action",
       [&] { return action.DoModal(); },
       {{IDOK, "OK"}},
       [](Dialog& d, DialogWindow& w) {
         auto* sync = WidgetOf<QRadioButton>(w, IDC_ACTION_SYNCHRONIZE);
         auto* desktop = WidgetOf<QRadioButton>(w, IDC_ACTION_DESKTOP_OVERWRITES);
         ASSERT_TRUE(sync && desktop);
         EXPECT_EQ(desktop->text(), "Desktop overwrites handheld");
         EXPECT_TRUE(sync->isChecked());
         Click(w, IDC_ACTION_DESKTOP_OVERWRITES);
         // One radio of the group is marked; the window shows it.
         MessageLoop::Current().Pump(20);
         // The click is checked on both sides: the model holds the new mark, and the window has
         // cleared the radio that was marked before.
         EXPECT_TRUE(d.IsChecked(IDC_ACTION_DESKTOP_OVERWRITES));
         EXPECT_FALSE(sync->isChecked());
         Click(w, IDOK);
       },
       IDOK,
       [&] { EXPECT_EQ(action.choice(), CTandryActionDlg::kDesktopOverwrites); }});

  // Cancel keeps what the caller set, whatever the user marked.
  CTandryInstallDlg install;
  // The starting choice that must still be there after the cancel.
  install.SetChoice(CTandryInstallDlg::kDoNothing);
  Run({"install-action",
       [&] { return install.DoModal(); },
       {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
       [](Dialog& d, DialogWindow& w) {
         Click(w, IDC_INSTALL_FILES);
         Click(w, IDC_INSTALL_SET_AS_DEFAULT);
         MessageLoop::Current().Pump(20);
         // Shows that the marks did reach the model before Escape, so the unchanged choice
         // afterwards comes from cancelling and not from clicks that were lost.
         EXPECT_TRUE(d.IsChecked(IDC_INSTALL_FILES));
         EXPECT_FALSE(WidgetOf<QRadioButton>(w, IDC_INSTALL_DO_NOTHING)->isChecked());
         QTest::keyClick(&w, Qt::Key_Escape);
       },
       IDCANCEL,
       [&] {
         // The marked controls and the dialog's answer are separate: cancelling leaves both the
         // choice and the default flag as they were before the dialog opened.
         EXPECT_EQ(install.choice(), CTandryInstallDlg::kDoNothing);
         EXPECT_FALSE(install.setAsDefault());
       }});
}

TEST_F(QtDialogsTest, ControlsFollowTheModelAndReportTheUser) {
  constexpr int kLabel = 100, kEdit = 101, kList = 102, kCombo = 103, kCheck = 104;
  // A dialog built by hand with one control of several kinds, to check both directions: model to
  // window at once, and window to model through the loop.
  Dialog form(900, "Form");
  form.AddControl(kLabel, ControlKind::kStatic, "&Name:");
  form.AddControl(kEdit, ControlKind::kEdit, "Jane");
  form.AddControl(kList, ControlKind::kList);
  form.AddControl(kCombo, ControlKind::kCombo);
  form.AddControl(kCheck, ControlKind::kCheckBox, "&Remember");
  form.AddControl(IDOK, ControlKind::kButton, "OK");
  form.AddControl(IDCANCEL, ControlKind::kButton, "Cancel");
  form.SetItems(kList, {"Alpha", "Beta"});
  form.SetItems(kCombo, {"One", "Two", "Three"});
  // Opened without DoModal, so the test runs the loop itself and can look at the state before and
  // after a pass.
  ASSERT_TRUE(form.Open());
  DialogWindow* w = frontEnd->WindowOf(form);
  ASSERT_NE(w, nullptr);
  auto* label = WidgetOf<QLabel>(*w, kLabel);
  auto* edit = WidgetOf<QLineEdit>(*w, kEdit);
  auto* list = WidgetOf<QListWidget>(*w, kList);
  auto* combo = WidgetOf<QComboBox>(*w, kCombo);
  auto* check = WidgetOf<QCheckBox>(*w, kCheck);
  ASSERT_TRUE(label && edit && list && combo && check);
  EXPECT_EQ(label->buddy(), edit);  // its mnemonic moves to the edit
  EXPECT_EQ(edit->text(), "Jane");
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(combo->count(), 3);

  // The model's changes show.
  form.SetItemText(kEdit, "John");
  form.SetSelection(kCombo, 2);
  form.SetCheck(kCheck, true);
  form.EnableItem(IDOK, false);
  form.ShowItem(kList, false);
  form.SetCaption("Form 2");
  EXPECT_EQ(edit->text(), "John");
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(check->isChecked());
  EXPECT_FALSE(WidgetOf(*w, IDOK)->isEnabled());
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(w->windowTitle(), "Form 2");

  // The user's doings reach the model from the loop, not from Qt's signals.
  form.ShowItem(kList, true);
  // Setting the text left the cursor at its end, so the typed character makes John into John!.
  QTest::keyClicks(edit, "!");
  list->setCurrentRow(1);
  // Emits the signal Qt sends when a user picks an entry. The model's selection must go from 2 to
  // 0, although the signal by itself does not move the combo's current index.
  combo->activated(0);
  check->click();
  // Before the loop runs, the model still has the old text. Handling user input only from the loop
  // keeps model code from running inside a Qt signal.
  EXPECT_EQ(form.ItemText(kEdit), "John");
  loop.Pump(20);
  EXPECT_EQ(form.ItemText(kEdit), "John!");
  EXPECT_EQ(form.Selection(kList), 1);
  EXPECT_EQ(form.Selection(kCombo), 0);
  // The box was checked through the model, so the one click clears it, in the model and in the
  // window alike.
  EXPECT_FALSE(form.IsChecked(kCheck));
  EXPECT_FALSE(check->isChecked());

  // A disabled button the user somehow clicks changes nothing; the window
  // closing asks the model, which cancels.
  Click(*w, IDOK);
  loop.Pump(20);
  EXPECT_TRUE(form.isOpen());
  // Closing the window is also a request handled from the loop. After the pass the model is closed
  // and the front-end no longer has a window for it, so w must not be used from here on.
  w->close();
  loop.Pump(20);
  EXPECT_FALSE(form.isOpen());
  EXPECT_EQ(frontEnd->WindowOf(form), nullptr);
}

TEST_F(QtDialogsTest, AWindowOverItsOwnerGoesWithItsOwnDialogOnly) {
  Dialog owner(901, "Owner"), child(902, "Child");
  owner.AddControl(IDOK, ControlKind::kButton, "OK");
  child.AddControl(IDOK, ControlKind::kButton, "OK");
  ASSERT_TRUE(owner.Open());
  // The owner is passed by its window handle, which exists only once the owner is open, so the
  // order of the two calls matters.
  ASSERT_TRUE(child.Open(owner.hwnd()));
  DialogWindow* ownerWindow = frontEnd->WindowOf(owner);
  DialogWindow* childWindow = frontEnd->WindowOf(child);
  ASSERT_TRUE(ownerWindow && childWindow);
  // The child is tied to its owner at window level. A QWidget parent would delete its children
  // along with itself, which the next step must not see.
  EXPECT_EQ(childWindow->windowHandle()->transientParent(), ownerWindow->windowHandle());
  owner.Close();  // first: the child's window must not go with it
  EXPECT_EQ(frontEnd->WindowOf(child), childWindow);
  EXPECT_TRUE(childWindow->isVisible());
  child.Close();
  EXPECT_EQ(frontEnd->WindowOf(child), nullptr);
}

TEST_F(QtDialogsTest, ProgressWindowMovesAndAnswersCancel) {
  // Stands in for the program's window: it notes the commands sent to it and passes each message
  // on to the base class.
  struct Owner : Window {
    // The window is destroyed here, while the override and its list still exist. Once this
    // destructor is done, messages would reach the base class alone.
    ~Owner() override { Destroy(); }
    std::vector<WParam> commands;
    LResult WindowProc(uint32_t m, WParam wp, LParam lp) override {
      if (m == WM_COMMAND) commands.push_back(wp);
      return Window::WindowProc(m, wp, lp);
    }
  } owner;
  ASSERT_NE(owner.Create("ProgressOwner", ""), 0u);
  // The dialog opens its window in its constructor, so the window can be looked up right away. The
  // owner is declared first and so outlives it.
  CProgressDlg progress(owner.hwnd(), 0);
  DialogWindow* w = frontEnd->WindowOf(progress);
  ASSERT_NE(w, nullptr);
  progress.SetStatusText("Synchronizing ToDo");
  progress.SetUserText("Jane Doe");
  EXPECT_EQ(TextOf(WidgetOf(*w, IDC_PROGRESS_STATUS)), "Synchronizing ToDo");
  EXPECT_EQ(TextOf(WidgetOf(*w, IDC_PROGRESS_USER)), "Jane Doe");

  auto* right = WidgetOf<QLabel>(*w, IDC_PROGRESS_RIGHT);
  ASSERT_NE(right, nullptr);
  // Taken before the animation starts, as the image to compare with after some turns of the loop.
  const QImage still = right->pixmap().toImage();
  progress.SetProgressState(kShowLeftPicture);
  progress.SetProgressState(kShowMiddlePicture);
  progress.SetProgressState(kStartAnimation);
  // The animation advances from the loop, so the loop is given several turns, each waiting up to
  // 200, before the picture is compared.
  for (int i = 0; i < 4; ++i) loop.RunOnce(200);
  EXPECT_NE(right->pixmap().toImage(), still) << "the animation did not move";
  // Each picture shows its frame as the pictures of its name are drawn.
  for (int id : {IDC_PROGRESS_LEFT, IDC_PROGRESS_MIDDLE, IDC_PROGRESS_RIGHT}) {
    SCOPED_TRACE(id);
    const QPixmap shown = WidgetOf<QLabel>(*w, id)->pixmap();
    const Picture& picture = progress.FindControl(id)->picture;
    ASSERT_TRUE(platform::ui_qt::HasArt(picture.strip.art));
    // The expected image is drawn from the model's current picture at the label's own pixel ratio;
    // with another ratio the images would differ in size on a scaled screen.
    EXPECT_EQ(shown.toImage(),
              platform::ui_qt::DrawPictureFrame(picture, shown.devicePixelRatio()).toImage());
  }
  qt_test::Screenshot(*w, "progress");

  auto* bitmapButton = WidgetOf<QPushButton>(*w, IDC_PROGRESS_BUTTON);
  ASSERT_NE(bitmapButton, nullptr);
  EXPECT_FALSE(bitmapButton->icon().isNull());
  const Bitmap& cancel = progress.FindControl(IDC_PROGRESS_BUTTON)->bitmaps[kNormalBitmap];
  EXPECT_TRUE(platform::ui_qt::HasArt(cancel.art));
  // The icon is asked for at the bitmap's own size, so no scaling comes between the two images
  // being compared.
  EXPECT_EQ(bitmapButton->icon().pixmap(QSize(cancel.width, cancel.height)).toImage(),
            platform::ui_qt::DrawBitmap(cancel, 1).toImage());

  Click(*w, IDCANCEL);
  loop.Pump(20);
  // Cancel sends the owner one command and greys itself. The dialog does not end on its own, so
  // the owner can finish its work first.
  EXPECT_EQ(owner.commands, std::vector<WParam>{kProgressCancelCommand});
  EXPECT_FALSE(WidgetOf(*w, IDCANCEL)->isEnabled());
  EXPECT_NE(frontEnd->WindowOf(progress), nullptr);  // stays open: its owner closes it
}

}  // namespace
