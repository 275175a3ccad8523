// The graphical front-end: every dialog and box of the model as a Qt window
// built from its controls, the tray as QSystemTrayIcon, popup menus as
// QMenu, and the message loop's waits inside Qt's dispatcher (qt_loop.h).
// What the user does reaches the model through a window of the message
// loop, so that the dialogs' code runs from the loop as with any input.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/ui/front_end.h"
#include "platform/ui_qt/dialog_window.h"
#include "platform/ui_qt/qt_loop.h"

class QApplication;
class QSystemTrayIcon;

namespace platform::ui_qt {

class ActionWindow;
class PaletteWatch;

class QtFrontEnd : public ui::FrontEnd {
 public:
  // Makes the QApplication when there is none yet (then it owns it) and
  // takes over loop's waits.
  explicit QtFrontEnd(MessageLoop& loop = MessageLoop::Current());
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  // --- For tests: the window of an open dialog, the tray icon of (hwnd, id),
  // and a hook that runs, as a user would, each time a modal dialog waits.
  DialogWindow* WindowOf(const ui::Dialog& dialog) const;
  QSystemTrayIcon* TrayIconOf(Hwnd hwnd, uint32_t id) const;
  using AnswerHook = std::function<void(ui::Dialog&, DialogWindow&)>;
  void SetAnswerHook(AnswerHook hook) { answerHook_ = std::move(hook); }
  const QtLoopWait& loopWait() const { return wait_; }

  // Written once to standard error when the desktop shows no tray icons.
  static constexpr const char* kNoTrayNote =
      "tandry: this desktop shows no tray icons; tandryctl reaches the manager's commands\n";

  // --- FrontEnd.
  void DialogShown(ui::Dialog& dialog) override;
  void DialogChanged(ui::Dialog& dialog, const ui::Control* control) override;
  void AnswerWanted(ui::Dialog& dialog) override;
  void DialogHidden(ui::Dialog& dialog, int result) override;
  void WaitCursorChanged(bool shown) override;
  void Beep(uint32_t type) override;
  void TrayChanged(const ui::TrayIcon& icon, ui::TrayChange change) override;
  uint32_t MenuWanted(const ui::Menu& menu, Hwnd owner) override;
  ui::Rect DesktopRect() override;
  ui::Colour SysColor(int index) override;
  int TextHeight(const ui::FontSpec& font) override;

 private:
  void Place(ui::Dialog& dialog, DialogWindow& window);
  QWidget* WindowOfHwnd(Hwnd hwnd) const;

  std::unique_ptr<QApplication> ownApp_;
  MessageLoop& loop_;
  QtLoopWait wait_;
  std::unique_ptr<ActionWindow> actions_;
  std::unique_ptr<PaletteWatch> palette_;
  std::map<const ui::Dialog*, std::unique_ptr<DialogWindow>> windows_;
  std::map<std::pair<Hwnd, uint32_t>, std::unique_ptr<QSystemTrayIcon>> trays_;
  AnswerHook answerHook_;
  bool waitCursor_ = false;
  bool trayAbsenceTold_ = false;
};

}  // namespace platform::ui_qt

// What `tandry` looks up after loading the library: makes the front-end (null
// when Qt cannot start), and destroys it.
extern "C" platform::ui::FrontEnd* TandryCreateQtFrontEnd();
extern "C" void TandryDestroyQtFrontEnd(platform::ui::FrontEnd* frontEnd);
