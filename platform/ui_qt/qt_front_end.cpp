/*
 * Shows the model's dialogs, menus and tray icons with Qt and carries the user's input back to the
 * model. Calls from the model act on Qt directly, finding the window in windows_ or the icon in
 * trays_. Input from windows and tray icons goes the other way through ActionWindow, which queues
 * a function and posts a message, so the function runs from the message loop and not inside a Qt
 * signal. Queued functions hold window handles, not dialog pointers, because a dialog may close
 * before they run. The exported functions create and delete the front end, after a check that a
 * display answers.
 */
#include "platform/ui_qt/qt_front_end.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"
#include "platform/ui_qt/bitmap_art.h"
#include "platform/ui_qt/qt_colours.h"
#include "platform/ui_qt/qt_fonts.h"

namespace platform::ui_qt {

// What the user did, run from the message loop: each action is posted to
// this window and runs when its message is dispatched.
class ActionWindow : public Window {
 public:
  ActionWindow() { Create("TandryQtActions", ""); }
  ~ActionWindow() override { Destroy(); }

  // Each action gets one message and each message takes one action from the front, so actions run
  // in the order they were queued.
  void Queue(std::function<void()> action) {
    pending_.push_back(std::move(action));
    PostMessage(hwnd(), kRun);
  }

 protected:
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    if (message != kRun) return Window::WindowProc(message, wParam, lParam);
    if (pending_.empty()) return 0;
    // Taken off the queue before it runs: the action may open a modal dialog whose nested loop
    // dispatches the next kRun, which must find the next action in front.
    std::function<void()> action = std::move(pending_.front());
    pending_.pop_front();
    action();
    return 0;
  }

 private:
  static constexpr uint32_t kRun = WM_USER + 1;
  std::deque<std::function<void()>> pending_;
};

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
// globals and not locals of the constructor.
int gArgc = 1;
char gProgram[] = "tandry";
char* gArgv[] = {gProgram, nullptr};

// Null once the dialog has closed, which is how a queued action learns that it came too late.
ui::Dialog* OpenDialogOf(Hwnd hwnd) {
  for (ui::Dialog* d : ui::OpenDialogs()) {
    if (d->hwnd() == hwnd) return d;
  }
  return nullptr;
}

}  // namespace

// The members are initialised in the order the header declares them: the application comes first
// because wait_ needs one, and it is destroyed last, after every widget. An application that
// already exists is used but not owned.
QtFrontEnd::QtFrontEnd(MessageLoop& loop)
    : ownApp_(QApplication::instance() ? nullptr : new QApplication(gArgc, gArgv)),
      loop_(loop),
      wait_(loop),
      actions_(std::make_unique<ActionWindow>()) {
  // Qt would otherwise quit when the last dialog closes, though tray icons and the message loop go
  // on without any window.
  QApplication::setQuitOnLastWindowClosed(false);
  // The dialogs hear it from the loop, as with any change of the desktop.
  palette_ = std::make_unique<PaletteWatch>([this] { actions_->Queue(ui::SysColorsChanged); });
  QApplication::setWindowIcon(ApplicationIcon());
}

QtFrontEnd::~QtFrontEnd() {
  if (waitCursor_) QApplication::restoreOverrideCursor();
  windows_.clear();
  trays_.clear();
}

DialogWindow* QtFrontEnd::WindowOf(const ui::Dialog& dialog) const {
  auto it = windows_.find(&dialog);
  return it == windows_.end() ? nullptr : it->second.get();
}

QSystemTrayIcon* QtFrontEnd::TrayIconOf(Hwnd hwnd, uint32_t id) const {
  auto it = trays_.find({hwnd, id});
  return it == trays_.end() ? nullptr : it->second.get();
}

// Handle 0 means no owner and is answered before the search. The map is keyed by dialog, so a
// handle has to be searched for.
QWidget* QtFrontEnd::WindowOfHwnd(Hwnd hwnd) const {
  if (hwnd == 0) return nullptr;
  for (const auto& [dialog, window] : windows_) {
    if (dialog->hwnd() == hwnd) return window.get();
  }
  return nullptr;
}

void QtFrontEnd::DialogShown(ui::Dialog& dialog) {
  const Hwnd hwnd = dialog.hwnd();
  // Not a Qt child of its owner's window: each window goes with its own
  // dialog, whichever closes first.
  auto window = std::make_unique<DialogWindow>(dialog, nullptr, [this, hwnd](DialogAction action) {
    // Captures the handle instead of the dialog, which may be gone when the action is dispatched.
    actions_->Queue([this, hwnd, action = std::move(action)] {
      ui::Dialog* d = OpenDialogOf(hwnd);
      if (!d) return;
      action(*d);
      // What the model refused goes back to what it holds.
      if (DialogWindow* w = WindowOf(*d)) w->SyncAll();
    });
  });
  // Set before show(), since Qt ignores a change of modality on a visible window.
  if (dialog.isModal()) window->setWindowModality(Qt::ApplicationModal);
  if (QWidget* owner = WindowOfHwnd(dialog.owner())) {
    window->winId();  // makes its window handle
    owner->winId();
    // Tells the window system which window this one belongs to, without giving the owner's widget
    // ownership of it.
    window->windowHandle()->setTransientParent(owner->windowHandle());
  }
  DialogWindow& shown = *window;
  // Entered before it is shown, so that changes reported from here on find the window. A window
  // already held for this dialog is destroyed by the assignment.
  windows_[&dialog] = std::move(window);
  // The order matters: centring needs the final size, and showing last keeps the window from
  // appearing elsewhere first.
  shown.FitToContents();
  Place(dialog, shown);
  shown.show();
  if (dialog.placement().foreground || dialog.systemModal()) {
    shown.raise();
    shown.activateWindow();
  }
}

// Centres the frame in the screen's available area or over the owner. A 400 by 300 frame in the
// 1024 by 768 fallback area gets its top left corner at (312, 234).
void QtFrontEnd::Place(ui::Dialog& dialog, DialogWindow& window) {
  QRect area = QGuiApplication::primaryScreen()
                   ? QGuiApplication::primaryScreen()->availableGeometry()
                   : QRect(0, 0, 1024, 768);
  const ui::Centring centring = dialog.placement().centring;
  if (centring == ui::Centring::kNone) return;
  if (centring == ui::Centring::kOverOwner) {
    // An owner that has no window or is hidden leaves the screen's area in force.
    if (QWidget* owner = WindowOfHwnd(dialog.owner()); owner && owner->isVisible()) {
      area = owner->frameGeometry();
    }
  }
  QRect frame = window.frameGeometry();
  frame.moveCenter(area.center());
  window.move(frame.topLeft());
}

void QtFrontEnd::DialogChanged(ui::Dialog& dialog, const ui::Control* control) {
  if (DialogWindow* window = WindowOf(dialog)) window->Sync(control);
}

void QtFrontEnd::AnswerWanted(ui::Dialog& dialog) {
  DialogWindow* window = WindowOf(dialog);
  if (answerHook_ && window) answerHook_(dialog, *window);
}

void QtFrontEnd::DialogHidden(ui::Dialog& dialog, int /*result*/) {
  auto it = windows_.find(&dialog);
  if (it == windows_.end()) return;
  it->second->hide();
  windows_.erase(it);
}

void QtFrontEnd::WaitCursorChanged(bool shown) {
  // Qt stacks override cursors, so a repeated call must not push a second one that a single
  // restore would leave behind.
  if (shown == waitCursor_) return;
  waitCursor_ = shown;
  if (shown) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtFrontEnd::Beep(uint32_t /*type*/) {
  QApplication::beep();
}

void QtFrontEnd::TrayChanged(const ui::TrayIcon& icon, ui::TrayChange change) {
  const std::pair<Hwnd, uint32_t> key{icon.hwnd, icon.id};
  if (change == ui::TrayChange::kRemoved) {
    trays_.erase(key);
    return;
  }
  // Creates an empty entry for a new key, filled below; for a known key only the icon and tip are
  // set again.
  std::unique_ptr<QSystemTrayIcon>& tray = trays_[key];
  // The note is written once per front end, and the tray icon is made all the same.
  if (!tray && !trayAbsenceTold_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
    trayAbsenceTold_ = true;
    std::fputs(kNoTrayNote, stderr);
  }
  if (!tray) {
    tray = std::make_unique<QSystemTrayIcon>();
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, tray.get(),
                     [this, key](QSystemTrayIcon::ActivationReason reason) {
                       // The key is copied into the action, so it does not need the tray icon to
                       // exist any more when it runs.
                       actions_->Queue([key, reason] {
                         const auto [hwnd, id] = key;
                         switch (reason) {
                           case QSystemTrayIcon::Trigger:
                             ui::ClickTrayIcon(hwnd, id, ui::MouseButton::kLeft);
                             break;
                           case QSystemTrayIcon::DoubleClick:
                             ui::DoubleClickTrayIcon(hwnd, id, ui::MouseButton::kLeft);
                             break;
                           case QSystemTrayIcon::Context:
                             ui::ClickTrayIcon(hwnd, id, ui::MouseButton::kRight);
                             break;
                           default:
                             break;
                         }
                       });
                     });
  }
  tray->setIcon(ApplicationIcon());
  tray->setToolTip(QString::fromStdString(icon.tip));
  tray->show();
}

uint32_t QtFrontEnd::MenuWanted(const ui::Menu& menu, Hwnd /*owner*/) {
  QMenu popup;
  popup.setObjectName(QStringLiteral("popup-menu"));
  for (const ui::MenuItem& item : menu.items) {
    if (item.separator) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(QString::fromStdString(item.text));
    action->setData(item.id);
    action->setEnabled(item.enabled);
    // Only checked items are checkable, so the others do not show an empty box.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
  }
  // The menu runs a loop of Qt's own: the message loop is served meanwhile.
  LoopDriving driving(loop_);
  const QAction* chosen = popup.exec(QCursor::pos());
  // 0 stands for a menu dismissed without a choice.
  return chosen ? chosen->data().toUInt() : 0;
}

ui::Rect QtFrontEnd::DesktopRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return kDefaultDesktop;
  const QRect r = screen->availableGeometry();
  // QRect's right() and bottom() are the last pixels inside, while this rectangle ends one past
  // them: a width of 1920 from 0 has right() 1919 and gives 1920.
  return ui::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

int QtFrontEnd::TextHeight(const ui::FontSpec& font) {
  return QFontMetrics(FontFor(font)).height();
}

ui::Colour QtFrontEnd::SysColor(int index) {
  // An index without a palette role gets the base class's colour.
  return SystemColour(index).value_or(FrontEnd::SysColor(index));
}

namespace {

// Whether a local socket accepts a connection (the display server's).
bool Accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the array is refused too, because the terminating zero needs a place; the
  // zeroed structure supplies it.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// Qt ends the process when its platform cannot start: look before it does.
// A platform chosen by name is trusted; an X display on another host too.
bool DisplayReachable() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) return true;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative name lies in the runtime directory: wayland-0 with /run/user/1000 gives
    // /run/user/1000/wayland-0. If nothing accepts there, the X display is tried next.
    const std::string path =
        wayland[0] == '/' ? wayland : std::string(runtime ? runtime : "") + "/" + wayland;
    if (Accepts(path)) return true;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  const std::string name = display;
  if (name[0] != ':') return true;
  // Drops the colon and any screen number: ":0.0" gives "0". Without a dot the count is huge and
  // substr stops at the end, so ":10" gives "10".
  const std::string number = name.substr(1, name.find('.') - 1);
  return Accepts("/tmp/.X11-unix/X" + number);
}

}  // namespace

}  // namespace platform::ui_qt

extern "C" platform::ui::FrontEnd* TandryCreateQtFrontEnd() {
  // An existing application shows that Qt's platform has already started, so the display is tested
  // only when one must be made.
  if (!QApplication::instance() && !platform::ui_qt::DisplayReachable()) return nullptr;
  return new platform::ui_qt::QtFrontEnd();
}

// Deletes through the base class, whose destructor is virtual; null does nothing.
extern "C" void TandryDestroyQtFrontEnd(platform::ui::FrontEnd* frontEnd) {
  delete frontEnd;
}
