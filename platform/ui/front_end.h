// The front-end port: what the dialog model tells whoever shows it to the
// user. The headless front-end (headless_front_end.h) is the default; a
// graphical one implements the same calls and reports what the user does
// through Dialog::Press, Dialog::Escape and Dialog::TypeText. One front-end
// serves the whole process, on the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/graphics.h"

namespace platform::ui {

class Dialog;
struct Control;
struct Menu;
struct TrayIcon;
class HeadlessFrontEnd;

enum class TrayChange { kAdded, kModified, kRemoved };

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // A dialog or box opened, modal or modeless, with its controls complete.
  virtual void DialogShown(Dialog& dialog) = 0;
  // While it is open, a control changed, or its caption or placement when
  // control is null.
  virtual void DialogChanged(Dialog& dialog, const Control* control) = 0;
  // A modal dialog waits for its user: once it is shown, and again after each
  // press that left it open. Called from its modal run, never from inside a
  // message handler; a front-end that answers posts (Press and the like),
  // and one that leaves it to the user does nothing.
  virtual void AnswerWanted(Dialog& dialog) = 0;
  // It ended with result (a modeless one closed); its window still exists.
  virtual void DialogHidden(Dialog& dialog, int result) = 0;
  // The wait cursor came (shown) or went.
  virtual void WaitCursorChanged(bool shown) = 0;

  // The calls below have defaults, so that a front-end takes only those it shows.
  // A beep of the given MessageBeep type.
  virtual void Beep(uint32_t /*type*/) {}
  // A tray icon was added, changed or removed (then given as it was).
  virtual void TrayChanged(const TrayIcon& /*icon*/, TrayChange /*change*/) {}
  // A popup menu waits for the user: the id of the item chosen, 0 when it
  // was dismissed. Called from TrackPopupMenu, which posts the choice.
  virtual uint32_t MenuWanted(const Menu& /*menu*/, Hwnd /*owner*/) { return 0; }
  // The desktop's rectangle, without the task bar.
  virtual Rect DesktopRect() { return kDefaultDesktop; }
  // The cell height of a line of text in the font; the default adds a
  // quarter of the character height as leading.
  virtual int TextHeight(const FontSpec& font);
  // A system colour by index (COLOR_BTNFACE); the default is the classic grey.
  virtual Colour SysColor(int index);

  static constexpr Rect kDefaultDesktop{0, 0, 1024, 768};
};

// The process's front-end. Dialogs opened after a change use the new one.
FrontEnd& CurrentFrontEnd();
// Null goes back to the headless front-end. The caller keeps ownership.
void SetFrontEnd(FrontEnd* frontEnd);
// The default front-end, always there.
HeadlessFrontEnd& Headless();

// The front-end's system colours changed: every open dialog hears
// WM_SYSCOLORCHANGE (sent, at once).
void SysColorsChanged();

}  // namespace platform::ui
