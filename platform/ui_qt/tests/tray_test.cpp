// The tray through QSystemTrayIcon: shown with its tip, changed, removed,
// and its activations reaching the icon's window as the model's mouse
// messages. The wait cursor and the desktop come from Qt too.
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/ui/tray.h"
#include "platform/ui/ui_codes.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui_qt/tests/qt_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kTrayMessage = WM_USER + 77;

class TrayWindow : public Window {
 public:
  ~TrayWindow() override { Destroy(); }
  std::vector<LParam> mouse;

 protected:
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
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, data));
  QSystemTrayIcon* icon = frontEnd->TrayIconOf(window.hwnd(), 5);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->isVisible());
  EXPECT_FALSE(icon->icon().isNull());
  EXPECT_EQ(icon->toolTip(), "Tandry Manager");

  data.flags = NIF_TIP;
  data.tip = "Last sync: today";
  ASSERT_TRUE(ShellNotifyIcon(NIM_MODIFY, data));
  EXPECT_EQ(frontEnd->TrayIconOf(window.hwnd(), 5), icon);
  EXPECT_EQ(icon->toolTip(), "Last sync: today");

  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    std::vector<LParam> mouse;
  };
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
