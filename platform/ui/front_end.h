// The front-end port: what the dialog model tells whoever shows it to the
// user. The headless front-end (headless_front_end.h) is the default; a
// graphical one implements the same calls and reports what the user does
// through Dialog::Press, Dialog::Escape and Dialog::TypeText. One front-end
// serves the whole process, on the user-interface thread.
#pragma once

namespace platform::ui {

class Dialog;
struct Control;
class HeadlessFrontEnd;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // A dialog or box opened, modal or modeless, with its controls complete.
  virtual void DialogShown(Dialog& dialog) = 0;
  // While it is open, a control changed, or its caption when control is null.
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
};

// The process's front-end. Dialogs opened after a change use the new one.
FrontEnd& CurrentFrontEnd();
// Null goes back to the headless front-end. The caller keeps ownership.
void SetFrontEnd(FrontEnd* frontEnd);
// The default front-end, always there.
HeadlessFrontEnd& Headless();

}  // namespace platform::ui
