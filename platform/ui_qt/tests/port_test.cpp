// What the Qt front-end adds to the port: a control's own font mapped onto
// the desktop's fonts, and double clicks on lists, buttons, radios and check
// boxes reaching the model once each, after their click, as the window
// system delivers them.
#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conduits/expense/expense_action_dialog.h"
#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/dialogs/users_dialog.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui_qt/qt_fonts.h"
#include "platform/ui_qt/tests/qt_test_util.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform;
using namespace platform::ui;
using platform::ui_qt::DialogWindow;
using platform::ui_qt::FontFor;
using platform::ui_qt::IsFixedPitch;
using qt_test::WidgetOf;

// Runs outside the dialog fixture, so it calls qt_test::App() first: QFontDatabase and QFont need
// a running Qt application. Each case states the pitch, weight and size it expects relative to the
// two system fonts, never an absolute size, so the table holds on desktops with other default
// fonts.
TEST(QtFonts, MapsFacesOntoTheSystemFontsKeepingTheirSizeUnlessClearlyLarger) {
  qt_test::App();
  const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const struct {
    const char* what;
    FontSpec spec;
    bool fixed;
    bool bold;
    // Factor on the system font's own size. The table measures heights against 11: -22 gives 22 /
    // 11 = 2.0, while -16 (about 1.45) is not enough of a difference and stays at 1.0. A positive
    // height is a cell height and counts at 0.85 of itself, so 40 gives 34 / 11, about 3.09, and
    // 16 gives about 1.24, which again stays at 1.0.
    double scale;
  } cases[] = {
      {"small sans",
       {.face = "MS Sans Serif", .height = -12, .weight = 400, .pitchAndFamily = 0x20},
       false,
       false,
       1.0},
      {"bold title",
       {.face = "MS Sans Serif", .height = 16, .weight = 700, .pitchAndFamily = 2},
       false,
       true,
       1.0},
      {"log text", {.face = "Courier New", .height = 14, .weight = 0}, true, false, 1.0},
      {"face in other case", {.face = "courier new", .height = -11}, true, false, 1.0},
      {"fixed-pitch bit",
       {.face = "Arial", .height = -11, .pitchAndFamily = 0x01},
       true,
       false,
       1.0},
      {"modern family", {.face = "Arial", .height = -11, .pitchAndFamily = 0x30}, true, false, 1.0},
      {"combo's swiss",
       {.face = "MS Sans Serif", .height = -12, .pitchAndFamily = 0x24},
       false,
       false,
       1.0},
      {"variable pitch",
       {.face = "Arial", .height = -11, .pitchAndFamily = 0x02},
       false,
       false,
       1.0},
      {"weight 600 is bold", {.face = "Arial", .height = -11, .weight = 600}, false, true, 1.0},
      {"weight 599 is not", {.face = "Arial", .height = -11, .weight = 599}, false, false, 1.0},
      {"any height", {.face = "Arial", .height = 0}, false, false, 1.0},
      {"a little larger", {.face = "Arial", .height = -16}, false, false, 1.0},
      {"twice as tall", {.face = "Arial", .height = -22}, false, false, 2.0},
      {"tall cells", {.face = "Courier New", .height = 40}, true, false, 40 * 0.85 / 11},
  };
  for (const auto& c : cases) {
    // All cases share the same expectations below, so a failure would not tell which row it came
    // from without this trace.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsFixedPitch(c.spec), c.fixed);
    const QFont font = FontFor(c.spec);
    const QFont& system = c.fixed ? fixed : general;
    EXPECT_EQ(font.family(), system.family());
    EXPECT_EQ(font.bold(), c.bold);
    // Qt reports a point size of -1 for a font whose size was set in pixels, so the comparison
    // follows the unit the system font uses.
    if (system.pointSizeF() > 0) {
      EXPECT_NEAR(font.pointSizeF(), system.pointSizeF() * c.scale, 0.01);
    } else {
      // Pixel sizes are whole numbers; adding 0.5 before the cast rounds to the nearest. A 13
      // pixel system font at 34 / 11 gives 40.18, which becomes 40.
      EXPECT_EQ(font.pixelSize(), static_cast<int>(system.pixelSize() * c.scale + 0.5));
    }
  }
}

// A dialog with one of each control that takes a double click; it
// remembers what it heard.
class Clicks : public Dialog {
 public:
  enum : int { kList = 100, kButton = 101, kRadio = 102, kCheck = 103 };
  Clicks() : Dialog(900, "Clicks") {
    AddControl(kList, ControlKind::kList);
    SetItems(kList, {"one", "two", "three"});
    AddControl(kButton, ControlKind::kButton, "Button");
    AddControl(kRadio, ControlKind::kRadio, "Radio");
    AddControl(kCheck, ControlKind::kCheckBox, "Check");
    AddControl(IDOK, ControlKind::kButton, "OK");
  }
  // Destroy runs here, while the object is still a Clicks: a command arriving during it still
  // finds this class's OnCommand and a live heard. In the base destructor both would be gone.
  ~Clicks() override { Destroy(); }
  std::vector<std::pair<int, int>> heard;

 protected:
  // Records before passing the command on, so the order in heard is the order of arrival even if
  // the base handling leads to further commands.
  void OnCommand(int id, int code) override {
    heard.emplace_back(id, code);
    Dialog::OnCommand(id, code);
  }
};

// Where a click hits a button, radio or check box: on its indicator or its
// text, not in the empty room a layout may give it.
QPoint HitPoint(QWidget& w) {
  // At most 8 pixels in from the left edge, or the middle of a narrower widget: 200 wide gives x =
  // 8, 10 wide gives x = 5.
  return QPoint(std::min(8, w.width() / 2), w.height() / 2);
}

// What the window system gives Qt for one double click.
void DoubleClickAt(QWidget& w, QPoint at) {
  // mouseClick is the first press and release. The second press is sent before the double-click
  // event and its release after it, so the widget sees two full press and release pairs; a
  // front-end that took each pair as a click would toggle a check box twice.
  QTest::mouseClick(&w, Qt::LeftButton, {}, at);
  QTest::mousePress(&w, Qt::LeftButton, {}, at);
  QTest::mouseDClick(&w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, at);
}

// The assertion needs a function returning void, and when it fails it leaves only this helper, not
// the test that called it.
void DoubleClickRow(DialogWindow& window, int id, int row) {
  auto* list = WidgetOf<QListWidget>(window, id);
  ASSERT_NE(list, nullptr) << id;
  // An item view takes its mouse events on its viewport, and visualItemRect is in viewport
  // coordinates, so both the target and the point must come from there.
  DoubleClickAt(*list->viewport(), list->visualItemRect(list->item(row)).center());
}

// Looks the widget up as QAbstractButton, the common base of push buttons, radios and check boxes,
// so one helper serves all three.
void DoubleClickButton(DialogWindow& window, int id) {
  auto* button = WidgetOf<QAbstractButton>(window, id);
  ASSERT_NE(button, nullptr) << id;
  DoubleClickAt(*button, HitPoint(*button));
}

class QtPortTest : public qt_test::QtTest {
 protected:
  // Runs a dialog modally; act is the user at its first wait.
  int RunActing(const std::function<int()>& run, std::function<void(Dialog&, DialogWindow&)> act) {
    int waits = 0;
    frontEnd->SetAnswerHook([&](Dialog& dialog, DialogWindow& window) {
      // The hook is called each time a dialog waits for input. Only the first call acts; a later
      // wait would otherwise repeat the clicks.
      if (waits++ == 0) act(dialog, window);
    });
    const int result = run();
    // The hook holds references to waits and act, which end with this function, so it has to be
    // removed before returning.
    frontEnd->SetAnswerHook(nullptr);
    // Expectations inside act count for nothing if it never ran; a dialog that ended without
    // waiting fails here.
    EXPECT_GE(waits, 1);
    return result;
  }
};

TEST_F(QtPortTest, EachDoubleClickReachesTheModelOnceAfterItsClick) {
  Clicks dialog;
  using C = Clicks;
  const int result = RunActing([&] { return dialog.RunModal(); },
                               [&](Dialog&, DialogWindow& w) {
                                 DoubleClickRow(w, C::kList, 1);
                                 DoubleClickButton(w, C::kButton);
                                 DoubleClickButton(w, C::kRadio);
                                 DoubleClickButton(w, C::kCheck);
                                 // A plain click after them is still one click.
                                 QTest::mouseClick(WidgetOf(w, IDOK), Qt::LeftButton);
                               });
  EXPECT_EQ(result, IDOK);
  // Nine entries: a click or selection change followed by its double click for each of four
  // controls, then OK with a click alone. The whole list is compared, so an extra, missing or
  // swapped notification fails.
  const std::vector<std::pair<int, int>> heard = {
      {C::kList, LBN_SELCHANGE},      {C::kList, LBN_DBLCLK},        {C::kButton, BN_CLICKED},
      {C::kButton, BN_DOUBLECLICKED}, {C::kRadio, BN_CLICKED},       {C::kRadio, BN_DOUBLECLICKED},
      {C::kCheck, BN_CLICKED},        {C::kCheck, BN_DOUBLECLICKED}, {IDOK, BN_CLICKED}};
  EXPECT_EQ(dialog.heard, heard);
  // Rows count from 0, so 1 is "two", the row that was double-clicked.
  EXPECT_EQ(dialog.Selection(C::kList), 1);
  EXPECT_TRUE(dialog.IsChecked(C::kRadio));
  EXPECT_TRUE(dialog.IsChecked(C::kCheck)) << "toggled once, not twice";
}

TEST_F(QtPortTest, ADoubleClickedUserIsChosen) {
  // Set up before DataDir is asked for a path, and as the first local it is destroyed after
  // everything that works in it.
  testsupport::TempHome home;
  const std::string base = DataDir();
  ASSERT_TRUE(MakeDirs(base));
  CUserMgr users;
  users.Load(base);
  ASSERT_EQ(users.AddUser(std::make_unique<CUser>("Ann", 1000)), kUserMgrOk);
  ASSERT_EQ(users.AddUser(std::make_unique<CUser>("Bob", 1001)), kUserMgrOk);
  // The dialog gets a pointer to users, which is declared earlier and so outlives it.
  CUsersDlg dialog(&users, "");
  // Row 1 is Bob, the second account added. No button is pressed: IDOK can only come from the
  // double click.
  EXPECT_EQ(RunActing([&] { return dialog.DoModal(); },
                      [](Dialog&, DialogWindow& w) { DoubleClickRow(w, IDC_USERS_LIST, 1); }),
            IDOK);
  ASSERT_NE(dialog.chosen(), nullptr);
  EXPECT_EQ(dialog.chosen()->GetName(), "Bob");
}

TEST_F(QtPortTest, ADoubleClickedExpenseChoiceActsAsOk) {
  CExpenseActionDlg dialog;
  dialog.SetConduitName("Expense");
  // Starts on a choice other than the one clicked, so the 3 checked at the end must come from the
  // double click.
  dialog.SetChoice(0);
  EXPECT_EQ(
      RunActing([&] { return dialog.DoModal(); },
                [](Dialog&, DialogWindow& w) { DoubleClickButton(w, IDC_ACTION_DO_NOTHING); }),
      IDOK);
  EXPECT_EQ(dialog.choice(), 3);
}

TEST_F(QtPortTest, TheAboutTitleIsBoldAndTheLogTextFixedPitch) {
  CAboutDlg about;
  // The expectations run inside the act, while the widgets exist. The act must also end the dialog
  // itself, here through the model's Press, because RunActing does nothing at later waits.
  RunActing([&] { return about.DoModal(); },
            [](Dialog& d, DialogWindow& w) {
              auto* title = WidgetOf<QLabel>(w, IDC_ABOUT_TITLE);
              auto* notice = WidgetOf<QLabel>(w, IDC_ABOUT_NOTICE);
              ASSERT_TRUE(title && notice);
              EXPECT_TRUE(title->font().bold());
              EXPECT_FALSE(notice->font().bold());
              EXPECT_FALSE(WidgetOf(w, IDOK)->font().bold()) << "only the title";
              d.Press(IDOK);
            });

  CLogViewDlg log(0);
  // Set before DoModal so that the text is there when the window is built.
  log.logText = "Tandry operation started\nToDo synchronized\n";
  RunActing([&] { return log.DoModal(); },
            [](Dialog& d, DialogWindow& w) {
              auto* text = WidgetOf<QPlainTextEdit>(w, IDC_LOG_TEXT);
              ASSERT_NE(text, nullptr);
              EXPECT_EQ(text->font().family(),
                        QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
              // QFontInfo describes the font Qt actually matched, not the one requested, so this
              // also catches a family name that resolves to a proportional font.
              EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
              d.Press(IDOK);
            });
}

// What the models measure a font as is the line the window shows in it, so
// that lists sized from it fit their items.
TEST_F(QtPortTest, TextHeightIsTheHeightOfTheShownFont) {
  const platform::ui::FontSpec cases[] = {{.face = "MS Sans Serif", .height = -12, .weight = 400},
                                          {.face = "MS Sans Serif", .height = -24, .weight = 700},
                                          {.face = "Courier New", .height = 14}};
  for (const auto& spec : cases) {
    // The label is never shown; it only lends its font metrics as the reference for what
    // TextHeight returns.
    QLabel label;
    label.setFont(platform::ui_qt::FontFor(spec));
    EXPECT_EQ(frontEnd->TextHeight(spec), label.fontMetrics().height()) << spec.face << spec.height;
  }
  // By the scale in the font table above, a height of -12 keeps the system size while -24 is more
  // than twice 11 and grows, so the second spec has to measure taller.
  EXPECT_GT(frontEnd->TextHeight(cases[1]), frontEnd->TextHeight(cases[0]));
}

}  // namespace
