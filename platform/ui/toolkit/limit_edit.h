// CLimitEdit: an edit control with a character limit in which a CR LF pair
// counts as one character. Typing beyond the limit is refused with a beep;
// a paste that does not fit asks before it is cut short, and form feeds in
// pasted text become line breaks. It is bound to an edit of a dialog, which
// holds the text; the selection is kept here. Front-ends hand it the
// characters, keys and pastes the user makes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

namespace platform::ui {

class CLimitEdit {
 public:
  int m_nMaxChars = 255;

  // Binds to an edit; the dialog must outlive the binding. False when the
  // dialog has no edit of that id.
  bool Attach(Dialog& dialog, int id);

  std::string text() const;
  // The selection, from start to end in bytes of the text (clamped to it);
  // the caret is at its end. An end of -1 means the end of the text.
  void SetSel(int start, int end);
  int selStart() const;
  int selEnd() const;
  bool HasSelection() const { return selStart() != selEnd(); }

  // A typed character (WM_CHAR), repeat times. True when the control took it.
  bool OnChar(uint32_t ch, int repeat = 1);
  // A key pressed (WM_KEYDOWN). True when it goes on to the control.
  bool OnKeyDown(uint32_t key, bool ctrl, int repeat = 1);
  // A paste (WM_PASTE) of the clipboard's text.
  void OnPaste();
  void DoPaste() { OnPaste(); }

  // The length as the limit counts it.
  static int TextLength(std::string_view text);

 private:
  // Replaces the selection by inserted and puts the caret after it.
  void ReplaceSelection(std::string_view inserted);
  void DefaultChar(char ch, int repeat);
  void StandardPaste();
  void SetText(std::string text, size_t caret);

  Dialog* dialog_ = nullptr;
  int id_ = 0;
  size_t selStart_ = 0;
  size_t selEnd_ = 0;
};

}  // namespace platform::ui
