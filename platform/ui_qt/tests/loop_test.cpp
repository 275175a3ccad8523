// One event loop: a modal dialog's nested wait keeps the message loop's
// descriptors and timers served and Qt's events flowing, without spinning;
// a popup menu's own Qt loop serves the message loop too.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui_qt/tests/qt_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;
using std::chrono::milliseconds;

class QtLoopTest : public qt_test::QtTest {};

TEST_F(QtLoopTest, ModalWaitServesTheLoopAndQtWithoutSpinning) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  Dialog dialog(1, "Waiting");
  dialog.AddControl(IDOK, ControlKind::kButton, "OK");

  int descriptorCalls = 0, qtTicks = 0;
  ASSERT_NE(loop.WatchFd(fds[0], FD_READ,
                         [&](int fd, uint32_t) {
                           char c;
                           while (read(fd, &c, 1) == 1) ++descriptorCalls;
                         }),
            0u);
  // Another thread, as a transport's would, makes the descriptor ready.
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(100));
    (void)!write(fds[1], "x", 1);
  });
  QTimer::singleShot(150, [&] { ++qtTicks; });
  // Then a second with nothing to do, then the loop's timer ends the dialog.
  const uint32_t timer = loop.SetTimer(1200, [&](uint32_t) { dialog.EndDialog(IDOK); });
  ASSERT_NE(timer, 0u);
  const int wakeUpsBefore = frontEnd->loopWait().wakeUps();

  EXPECT_EQ(dialog.RunModal(), IDOK);
  writer.join();
  loop.KillTimer(timer);
  EXPECT_EQ(descriptorCalls, 1);
  EXPECT_EQ(qtTicks, 1) << "Qt's events waited while the modal dialog ran";
  // The descriptor, the timer, and little besides: a spinning wait wakes
  // thousands of times over the idle second.
  EXPECT_LE(frontEnd->loopWait().wakeUps() - wakeUpsBefore, 10);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(QtLoopTest, WaitFdOnAWatchedDescriptorWaitsInQt) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  int calls = 0, qtTicks = 0;
  ASSERT_NE(loop.WatchFd(fds[0], FD_READ, [&](int, uint32_t) { ++calls; }), 0u);
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(100));
    (void)!write(fds[1], "x", 1);
  });
  QTimer::singleShot(20, [&] { ++qtTicks; });
  EXPECT_EQ(loop.WaitFd(fds[0], FD_READ, 5000), static_cast<int>(FD_READ));
  writer.join();
  EXPECT_EQ(qtTicks, 1);
  EXPECT_EQ(calls, 0);  // WaitFd dispatches nothing
  close(fds[0]);
  close(fds[1]);
}

TEST_F(QtLoopTest, ThreadMessagesAndQuitEndTheWait) {
  // A post from another thread wakes the wait at once; a WM_QUIT ends the
  // modal run with -1 and stays queued.
  Dialog dialog(2, "Quit");
  dialog.AddControl(IDOK, ControlKind::kButton, "OK");
  std::thread other([&] {
    std::this_thread::sleep_for(milliseconds(50));
    loop.Quit(3);
  });
  EXPECT_EQ(dialog.RunModal(), -1);
  other.join();
  EXPECT_TRUE(loop.QuitPending());
}

TEST_F(QtLoopTest, QtDrivingTheLoopDispatchesAndStopsAtAQuit) {
  int ticks = 0;
  const uint32_t timer = loop.SetTimer(20, [&](uint32_t) { ++ticks; });
  QEventLoop qt;
  QTimer::singleShot(200, &qt, [&] { loop.Quit(0); });
  QTimer::singleShot(400, &qt, &QEventLoop::quit);
  platform::ui_qt::LoopDriving driving(loop);
  qt.exec();
  loop.KillTimer(timer);
  EXPECT_GE(ticks, 5);
  // About one dispatch a tick, then one for the quit, which stays queued:
  // waking for it again and again would spin.
  EXPECT_LE(driving.dispatches(), ticks + 3);
  EXPECT_TRUE(loop.QuitPending());
}

class OwnerWindow : public Window {
 public:
  ~OwnerWindow() override { Destroy(); }
  std::vector<WParam> commands;

 protected:
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    return Window::WindowProc(message, wParam, lParam);
  }
};

TEST_F(QtLoopTest, PopupMenuRunsWhileTheLoopIsServed) {
  OwnerWindow owner;
  ASSERT_NE(owner.Create("Owner", ""), 0u);
  Menu menu{{{.id = 10, .text = "&Open"},
             {.separator = true},
             {.id = 11, .text = "&Disabled", .enabled = false},
             {.id = 12, .text = "E&xit", .checked = true}}};
  int ticks = 0;
  const uint32_t timer = loop.SetTimer(20, [&](uint32_t) { ++ticks; });
  QString texts;
  bool checked = false, disabledShown = false;
  QTimer::singleShot(300, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    for (QAction* a : popup->actions()) {
      texts += a->isSeparator() ? "|" : a->text() + ";";
      if (a->data().toUInt() == 11) disabledShown = !a->isEnabled();
      if (a->data().toUInt() == 12) {
        checked = a->isChecked();
        popup->setActiveAction(a);
      }
    }
    QTest::keyClick(popup, Qt::Key_Return);
  });
  EXPECT_EQ(TrackPopupMenu(menu, owner.hwnd()), 12u);
  loop.KillTimer(timer);
  EXPECT_EQ(texts, "&Open;|&Disabled;E&xit;");
  EXPECT_TRUE(disabledShown);
  EXPECT_TRUE(checked);
  EXPECT_GE(ticks, 5) << "the loop's timers stood still while the menu was up";
  loop.Pump(10);
  EXPECT_EQ(owner.commands, std::vector<WParam>{12});

  // Dismissed: nothing chosen, nothing posted.
  QTimer::singleShot(100, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  });
  EXPECT_EQ(TrackPopupMenu(menu, owner.hwnd()), 0u);
  loop.Pump(10);
  EXPECT_EQ(owner.commands.size(), 1u);
}

}  // namespace
