// The headless front-end: nothing is shown. Every dialog and box is recorded
// in the order it opened, modal ones are answered from a script (tests) or,
// without one, by their default button or, for one that ends itself, by
// letting it time out. Popup menus (chosen from the script, else dismissed),
// tray changes and beeps are recorded too. Each prompt and its outcome, each
// menu and each beep go to stderr, one line each, unless echo is off
// (TANDRY_UI_QUIET set to anything but "0" turns it off from the start).
// At construction it takes its script from the file TANDRY_UI_SCRIPT names
// (answer_script.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/dialog.h"
#include "platform/ui/front_end.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray.h"

namespace platform::ui {

// One answer of a script, given to the next modal dialog that waits (or,
// for kChoose, the next popup menu).
struct Answer {
  enum class Kind { kPress, kType, kEscape, kTimeOut, kChoose, kSelect, kDoubleClick };
  Kind kind = Kind::kPress;
  int button = 0;    // kPress, kType; the item of kSelect and kDoubleClick
  int control = 0;   // kType, kSelect, kDoubleClick
  std::string text;  // kType

  static Answer Press(int button);
  // Types text into an edit, then presses a button.
  static Answer Type(int control, std::string text, int button = IDOK);
  static Answer Escape();
  // Leaves the dialog to end itself.
  static Answer TimeOut();
  // Chooses a menu item. A menu shown while the next answer is another
  // kind is dismissed and leaves the script as it is.
  static Answer Choose(uint32_t item);
  // Selects an item (from 0) of a list or combo.
  static Answer Select(int control, int item);
  // Double-clicks an item (from 0) of a list, or a button, radio or check
  // box (item -1).
  static Answer DoubleClick(int control, int item = -1);

  // "press 6", "type 1001 \"abc\", press 1", "escape", "time-out", "choose 32774",
  // "select 320 2", "dblclick 139 1", "dblclick 404"
  std::string Describe() const;
};

struct GivenAnswer {
  Answer answer;
  bool fromScript = false;  // false: the front-end's default
};

// What the record keeps of one dialog or box.
struct ShownDialog {
  DialogKind kind = DialogKind::kDialog;
  int templateId = 0;
  std::string caption;
  std::string text;  // a box's prompt
  uint32_t flags = 0;
  bool modal = false;
  std::vector<Control> controls;  // as they were when it was shown
  int defaultButton = 0;
  Placement placement;                // as it is now
  std::vector<std::string> captions;  // each later caption, in order
  std::vector<GivenAnswer> answers;   // in the order given
  // A script answer did not fit (no such enabled button, edit or item, or a
  // time-out for a dialog that does not end itself); it was dropped.
  bool scriptMismatch = false;
  bool ended = false;
  int result = 0;
};

// A popup menu and what was chosen.
struct ShownMenu {
  Hwnd owner = 0;
  std::vector<MenuItem> items;
  uint32_t chosen = 0;          // 0: dismissed
  bool scriptMismatch = false;  // the script chose an item that cannot be chosen
};

struct TrayEvent {
  TrayChange change;
  TrayIcon icon;
};

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd();

  // --- For tests.
  void SetScript(std::vector<Answer> answers);  // replaces what is left
  void AddAnswer(Answer answer);
  size_t ScriptLeft() const { return script_.size(); }
  const std::vector<ShownDialog>& record() const { return record_; }
  const std::vector<ShownMenu>& menus() const { return menus_; }
  const std::vector<TrayEvent>& trayRecord() const { return tray_; }
  const std::vector<uint32_t>& beeps() const { return beeps_; }
  // What it answers for the desktop, system colours and text heights. A
  // colour change is told to the open dialogs (SysColorsChanged). A text
  // height of 0 answers the FrontEnd default.
  void SetDesktopRect(const Rect& desktop) { desktop_ = desktop; }
  void SetSysColor(int index, Colour colour);
  void SetTextHeight(int height) { textHeight_ = height; }
  // Forgets the records, the script, the wait-cursor changes and the
  // settings above (not the dialogs open now, whose endings are then no
  // longer recorded).
  void Clear();
  void SetEcho(bool on) { echo_ = on; }
  bool waitCursorShown() const { return waitCursorShown_; }
  int waitCursorChanges() const { return waitCursorChanges_; }

  // --- FrontEnd.
  void DialogShown(Dialog& dialog) override;
  void DialogChanged(Dialog& dialog, const Control* control) override;
  void AnswerWanted(Dialog& dialog) override;
  void DialogHidden(Dialog& dialog, int result) override;
  void WaitCursorChanged(bool shown) override;
  void Beep(uint32_t type) override;
  void TrayChanged(const TrayIcon& icon, TrayChange change) override;
  uint32_t MenuWanted(const Menu& menu, Hwnd owner) override;
  Rect DesktopRect() override { return desktop_; }
  int TextHeight(const FontSpec& font) override;
  Colour SysColor(int index) override;

 private:
  ShownDialog* EntryOf(const Dialog& dialog);
  bool Apply(Dialog& dialog, const Answer& answer);
  void Echo(const std::string& line) const;

  std::deque<Answer> script_;
  std::vector<ShownDialog> record_;
  std::map<const Dialog*, size_t> openEntries_;  // record index of each open dialog
  std::map<const Dialog*, int> defaultsGiven_;   // per open dialog
  std::vector<ShownMenu> menus_;
  std::vector<TrayEvent> tray_;
  std::vector<uint32_t> beeps_;
  Rect desktop_ = kDefaultDesktop;
  std::map<int, Colour> colours_;
  int textHeight_ = 0;
  bool echo_ = true;
  bool waitCursorShown_ = false;
  int waitCursorChanges_ = 0;
};

// The one-line forms written to stderr (also for tests).
std::string PromptLine(const ShownDialog& entry);
std::string OutcomeLine(const ShownDialog& entry);
std::string MenuLine(const ShownMenu& entry);

}  // namespace platform::ui
