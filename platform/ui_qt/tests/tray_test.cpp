// The tray through QSystemTrayIcon: shown with its tip, changed, removed,
// and its activations reaching the icon's window as the model's mouse
// messages. The wait cursor, the desktop and its colours come from Qt too.
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/ui/dialog.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui_codes.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui_qt/tests/qt_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;

// Checks how the front-end maps tray icons, the wait cursor, the desktop's size and system colours
// onto Qt. The tray test adds icons through ShellNotifyIcon, looks up the QSystemTrayIcon behind
// them and emits its activations; these come back through the message loop as kTrayMessage, which
// TrayWindow records. The colour test changes the application's palette and counts the notices an
// open dialog receives. Results that travel by message can be checked only after the loop has been
// pumped.
constexpr uint32_t kTrayMessage = WM_USER + 77;

class TrayWindow : public Window {
 public:
  // Destroys the window while this class is still whole, so a message arriving during it still
  // finds this WindowProc and the mouse list.
  ~TrayWindow() override { Destroy(); }
  std::vector<LParam> mouse;

 protected:
  // Records the lParam, which carries the mouse message, and hands every message on to the base
  // class.
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    if (message == kTrayMessage) mouse.push_back(lParam);
    return Window::WindowProc(message, wParam, lParam);
  }
};

class QtTrayTest : public qt_test::QtTest {};

TEST_F(QtTrayTest, IconShowsItsTipAndReportsActivations) {
  TrayWindow window;
  ASSERT_NE(window.Create("Tray", ""), 0u);
  NotifyIconData data{.hwnd = window.hwnd(),
                      .id = 5,
                      .flags = NIF_MESSAGE | NIF_ICON | NIF_TIP,
                      .callbackMessage = kTrayMessage,
                      .icon = 128,
                      .tip = "Tandry Manager"};
  // The offscreen platform has no tray: the user is told once where the
  // commands are, not at every icon or change.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  // Capturing starts before the first icon is added, so the note is caught whichever call writes
  // it.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, data));
  NotifyIconData second = data;
  // Same window, different id: the pair of the two names an icon, so deleting this one leaves icon
  // 5 in place.
  second.id = 6;
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, second));
  ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, second));
  const std::string told = testing::internal::GetCapturedStderr();
  const std::string note = platform::ui_qt::QtFrontEnd::kNoTrayNote;
  const size_t at = told.find(note);
  ASSERT_NE(at, std::string::npos) << told;
  // Searching from just past the first hit finds a second copy of the note if there is one.
  EXPECT_EQ(told.find(note, at + 1), std::string::npos) << told;
  QSystemTrayIcon* icon = frontEnd->TrayIconOf(window.hwnd(), 5);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->isVisible());
  EXPECT_FALSE(icon->icon().isNull());
  EXPECT_EQ(icon->toolTip(), "Tandry Manager");

  // Only the tip is flagged, and the same QSystemTrayIcon must be kept and altered, not replaced
  // by a new one.
  data.flags = NIF_TIP;
  data.tip = "Last sync: today";
  ASSERT_TRUE(ShellNotifyIcon(NIM_MODIFY, data));
  EXPECT_EQ(frontEnd->TrayIconOf(window.hwnd(), 5), icon);
  EXPECT_EQ(icon->toolTip(), "Last sync: today");

  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    std::vector<LParam> mouse;
  };
  // One activation can stand for several mouse messages: a double click becomes down, up, double
  // click, up, while a middle click sends nothing.
  const std::vector<Case> cases = {
      {QSystemTrayIcon::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {QSystemTrayIcon::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {QSystemTrayIcon::DoubleClick,
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {QSystemTrayIcon::MiddleClick, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    window.mouse.clear();
    // Emitted by hand, as there is no tray to click. The messages are queued and reach the window
    // in the Pump below, so the list is still empty straight after the signal.
    emit icon->activated(c.reason);
    EXPECT_TRUE(window.mouse.empty()) << "ran inside Qt's signal, not from the loop";
    loop.Pump(20);
    EXPECT_EQ(window.mouse, c.mouse);
  }

  ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, data));
  EXPECT_EQ(frontEnd->TrayIconOf(window.hwnd(), 5), nullptr);
}

TEST_F(QtTrayTest, WaitCursorAndDesktopComeFromQt) {
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    // Two are nested because Qt stacks override cursors: one left behind by either would show in
    // the null check after the block.
    WaitCursor outer;
    WaitCursor inner;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const Rect desktop = frontEnd->DesktopRect();
  EXPECT_EQ(desktop.width(), screen.width());
  EXPECT_EQ(desktop.height(), screen.height());
}

}  // namespace

// The colours the owner-drawn rows and bitmap buttons ask for come from the
// desktop's palette, and a change of it reaches the open dialogs once.
class ColourListener : public Dialog {
 public:
  ColourListener() : Dialog(911, "Colours") { AddControl(IDOK, ControlKind::kButton, "OK"); }
  ~ColourListener() override { Destroy(); }
  // Counts WM_SYSCOLORCHANGE messages; the test expects exactly one although five palette roles
  // change.
  int heard = 0;

 protected:
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    if (message == WM_SYSCOLORCHANGE) ++heard;
    return Dialog::WindowProc(message, wParam, lParam);
  }
};

TEST_F(QtTrayTest, SystemColoursFollowThePaletteAndItsChanges) {
  // The palette belongs to the whole application, so it is kept here and put back at the end for
  // later tests in the process.
  const QPalette before = QApplication::palette();
  ColourListener d;
  ASSERT_TRUE(d.Open());
  QPalette palette = before;
  palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
  palette.setColor(QPalette::HighlightedText, QColor(0xAB, 0xCD, 0xEF));
  palette.setColor(QPalette::Base, QColor(0x01, 0x02, 0x03));
  palette.setColor(QPalette::Text, QColor(0x04, 0x05, 0x06));
  palette.setColor(QPalette::Button, QColor(0x07, 0x08, 0x09));
  QApplication::setPalette(palette);
  // Qt's own events are handled first and the message loop second, so the palette change has
  // passed through both before heard is read.
  QCoreApplication::processEvents();
  loop.Pump(20);
  EXPECT_EQ(d.heard, 1);
  // The expected values hold red in the lowest byte: QColor(0x12, 0x34, 0x56) reads back as
  // 0x563412.
  const std::vector<std::pair<int, Colour>> cases = {{COLOR_HIGHLIGHT, 0x563412},
                                                     {COLOR_HIGHLIGHTTEXT, 0xEFCDAB},
                                                     {COLOR_WINDOW, 0x030201},
                                                     {COLOR_WINDOWTEXT, 0x060504},
                                                     {COLOR_BTNFACE, 0x090807}};
  for (const auto& [index, colour] : cases) EXPECT_EQ(frontEnd->SysColor(index), colour) << index;
  EXPECT_EQ(frontEnd->SysColor(99), 0u) << "no role: the classic colour";
  QApplication::setPalette(before);
  QCoreApplication::processEvents();
  d.Close();
}
