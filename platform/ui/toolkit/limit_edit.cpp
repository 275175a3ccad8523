/*
 * Edits the text of a dialog's edit control under a length limit. Typing and pasting are first
 * checked against the limit, then go through ReplaceSelection or SetText, which write the dialog's
 * text and collapse the selection to a caret. Offsets are in bytes, whereas the limit counts a CR
 * LF pair as one, so the two measures must not be mixed.
 */
#include "platform/ui/toolkit/limit_edit.h"

#include <algorithm>
#include <optional>

#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit/toolkit_resources.h"

namespace platform::ui {

namespace {

constexpr char kFormFeed = '\f';

bool IsPairAt(std::string_view text, size_t i) {
  return i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n';
}

// Form feeds become CR LF, except one that ends a text it does not also
// begin, which goes.
std::string ConvertFormFeeds(std::string_view text, bool* found) {
  std::string out;
  *found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kFormFeed) {
      out += text[i];
      continue;
    }
    *found = true;
    // "a\fb" becomes a, CR LF, b, and "a\f" becomes just "a". A lone form feed is at index 0, so
    // it still becomes a line break.
    if (i == 0 || i + 1 < text.size()) out += "\r\n";
  }
  return out;
}

// The longest start of text that takes at most room characters as the
// limit counts them, never ending between CR and LF.
std::string_view PrefixThatFits(std::string_view text, int room) {
  size_t end = 0;
  // Each turn uses up one unit of room but may move two bytes. For "a\r\nbc" and room 2, end goes
  // 0, 1, 3, so the result is "a\r\n".
  for (int taken = 0; end < text.size() && taken < room; ++taken) {
    end += IsPairAt(text, end) ? 2 : 1;
  }
  return text.substr(0, end);
}

}  // namespace

int CLimitEdit::TextLength(std::string_view text) {
  int length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsPairAt(text, i)) ++i;
    ++length;
  }
  return length;
}

bool CLimitEdit::Attach(Dialog& dialog, int id) {
  const Control* c = dialog.FindControl(id);
  if (!c || c->kind != ControlKind::kEdit) return false;
  dialog_ = &dialog;
  id_ = id;
  selStart_ = selEnd_ = c->text.size();
  return true;
}

std::string CLimitEdit::text() const {
  return dialog_ ? dialog_->ItemText(id_) : std::string();
}

void CLimitEdit::SetSel(int start, int end) {
  const size_t size = text().size();
  auto clamp = [size](int at) { return at < 0 ? size : std::min(static_cast<size_t>(at), size); };
  // A negative start means the beginning, but a negative end means the end of the text. For five
  // bytes, (-1, 2) selects 0 to 2 and (2, -1) selects 2 to 5.
  selStart_ = start < 0 ? 0 : clamp(start);
  selEnd_ = clamp(end);
  if (selStart_ > selEnd_) std::swap(selStart_, selEnd_);
}

// The text may have changed under the selection (the dialog set it).
int CLimitEdit::selStart() const {
  return static_cast<int>(std::min(selStart_, text().size()));
}

int CLimitEdit::selEnd() const {
  return static_cast<int>(std::min(selEnd_, text().size()));
}

void CLimitEdit::SetText(std::string text, size_t caret) {
  if (dialog_) dialog_->SetItemText(id_, std::move(text));
  selStart_ = selEnd_ = caret;
}

void CLimitEdit::ReplaceSelection(std::string_view inserted) {
  const std::string now = text();
  const size_t start = static_cast<size_t>(selStart());
  const size_t end = static_cast<size_t>(selEnd());
  std::string changed = now.substr(0, start);
  changed += inserted;
  changed += now.substr(end);
  SetText(std::move(changed), start + inserted.size());
}

void CLimitEdit::DefaultChar(char ch, int repeat) {
  for (int i = 0; i < repeat; ++i) {
    // A selection is used up by the first repeat; later repeats work at the caret it leaves.
    if (ch != VK_BACK) {
      ReplaceSelection(ch == '\r' ? std::string_view("\r\n") : std::string_view(&ch, 1));
    } else if (HasSelection()) {
      ReplaceSelection({});
    } else if (selStart() > 0) {
      const std::string now = text();
      const size_t caret = static_cast<size_t>(selStart());
      // Backspace just after a CR LF removes both bytes, so no lone CR stays behind.
      const size_t back = caret >= 2 && IsPairAt(now, caret - 2) ? 2 : 1;
      SetText(now.substr(0, caret - back) + now.substr(caret), caret - back);
    }
  }
}

bool CLimitEdit::OnChar(uint32_t ch, int repeat) {
  if (!dialog_ || ch > 0xFF) return false;
  repeat = std::max(repeat, 1);
  // Backspace passes at the limit because it adds nothing. With no selection, a repeat is taken or
  // refused as a whole: at limit 255 and length 254, one character fits but a repeat of 2 does
  // not.
  if (ch == VK_BACK || HasSelection() || m_nMaxChars >= TextLength(text()) + repeat) {
    DefaultChar(static_cast<char>(ch), repeat);
    return true;
  }
  // A refused tab is silent here, since OnKeyDown has its own beep for Ctrl+Tab.
  if (ch != VK_TAB) MessageBeep(0);
  return false;
}

bool CLimitEdit::OnKeyDown(uint32_t key, bool ctrl, int repeat) {
  if (key == VK_TAB && ctrl && !HasSelection() &&
      m_nMaxChars < TextLength(text()) + std::max(repeat, 1)) {
    MessageBeep(0);
    return false;
  }
  return true;
}

void CLimitEdit::StandardPaste() {
  if (std::optional<std::string> clip = ClipboardText()) ReplaceSelection(*clip);
}

void CLimitEdit::OnPaste() {
  if (!dialog_) return;
  const std::optional<std::string> kept = ClipboardText();
  if (!kept || kept->empty()) return;
  bool formFeeds = false;
  const std::string converted = ConvertFormFeeds(*kept, &formFeeds);

  const std::string now = text();
  // What the paste would leave standing. It is joined before counting, because a CR before the
  // selection and an LF after it then become one pair.
  const std::string remaining =
      now.substr(0, static_cast<size_t>(selStart())) + now.substr(static_cast<size_t>(selEnd()));
  const int remainingLength = TextLength(remaining);
  if (m_nMaxChars >= remainingLength + TextLength(converted)) {
    if (!formFeeds) {
      StandardPaste();
      return;
    }
    // StandardPaste reads the clipboard itself, so the converted text is put there for the call
    // and the kept text is set again afterwards.
    SetClipboardText(converted);
    StandardPaste();
    SetClipboardText(*kept);
    return;
  }

  if (MessageBox(dialog_->hwnd(), ToolkitString(IDS_PASTE_TRUNCATED), kManagerTitle, MB_YESNO) !=
      IDYES) {
    return;
  }
  ReplaceSelection({});
  // With limit 10 and 7 remaining, room is 3, so pasting "ab\r\ncd" inserts "ab\r\n".
  const int room = m_nMaxChars - remainingLength;
  if (room <= 0) {
    MessageBeep(0);
    return;
  }
  ReplaceSelection(PrefixThatFits(converted, room));
}

}  // namespace platform::ui
