/*
 * Stands in for the user when nothing is on screen. A dialog is copied into record_ when shown;
 * each AnswerWanted then applies the next script answer or a default to it, and DialogHidden fills
 * in the result. Two maps keyed by the dialog's address tie an open dialog to its record entry and
 * its count of defaults, and both drop it when it is hidden. Menus draw on the same script, so
 * answers must stand in the order in which dialogs and menus will wait. The line builders turn
 * recorded entries into the echoed text.
 */
#include "platform/ui/headless_front_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/format.h"
#include "platform/ui/answer_script.h"

namespace platform::ui {

namespace {

// A text in double quotes on one line.
std::string Quoted(const std::string& text) {
  return "\"" + EscapeText(text) + "\"";
}

// Face, height and weight: what tells one font from another on a line.
std::string FontText(const FontSpec& font) {
  return Quoted(font.face) + FormatPrintf(" %d %d", font.height, font.weight);
}

bool EchoWanted() {
  const char* quiet = std::getenv("TANDRY_UI_QUIET");
  // An unset or empty variable and exactly "0" keep the echo on; "00" or "no" turn it off.
  return quiet == nullptr || *quiet == '\0' || std::strcmp(quiet, "0") == 0;
}

}  // namespace

Answer Answer::Press(int button) {
  return {Kind::kPress, button, 0, {}};
}
Answer Answer::Type(int control, std::string text, int button) {
  return {Kind::kType, button, control, std::move(text)};
}
Answer Answer::Escape() {
  return {Kind::kEscape, 0, 0, {}};
}
Answer Answer::TimeOut() {
  return {Kind::kTimeOut, 0, 0, {}};
}
Answer Answer::Choose(uint32_t item) {
  // The item id travels in the signed button field; Describe and MenuWanted cast it back to
  // unsigned, so a large id survives the round trip.
  return {Kind::kChoose, static_cast<int>(item), 0, {}};
}
Answer Answer::Select(int control, int item) {
  return {Kind::kSelect, item, control, {}};
}
Answer Answer::DoubleClick(int control, int item) {
  return {Kind::kDoubleClick, item, control, {}};
}

std::string Answer::Describe() const {
  switch (kind) {
    case Kind::kPress:
      return FormatPrintf("press %d", button);
    case Kind::kType:
      return FormatPrintf("type %d ", control) + Quoted(text) + FormatPrintf(", press %d", button);
    case Kind::kEscape:
      return "escape";
    case Kind::kTimeOut:
      return "time-out";
    case Kind::kChoose:
      return FormatPrintf("choose %u", static_cast<uint32_t>(button));
    case Kind::kSelect:
      return FormatPrintf("select %d %d", control, button);
    case Kind::kDoubleClick:
      // A negative item means the control itself was double-clicked, so only the control id is
      // written.
      return button < 0 ? FormatPrintf("dblclick %d", control)
                        : FormatPrintf("dblclick %d %d", control, button);
  }
  return "?";
}

std::string PromptLine(const ShownDialog& entry) {
  std::string line = "ui: ";
  // A box is told by its prompt and flags alone; its controls are not listed.
  if (entry.kind == DialogKind::kMessageBox) {
    line += "box " + Quoted(entry.caption) + ": " + Quoted(entry.text) +
            FormatPrintf(" (flags 0x%X)", entry.flags);
    return line;
  }
  line += entry.modal ? "dialog " : "window ";
  if (entry.templateId != 0) line += FormatPrintf("%d ", entry.templateId);
  line += Quoted(entry.caption);
  for (const Control& c : entry.controls) {
    if (!c.visible) continue;
    // Progress bars come before the empty-text test because what they show is in their position
    // and range, not in their text.
    if (c.kind == ControlKind::kProgress) {
      line += FormatPrintf(" | %d:progress %d of %d to %d", c.id, c.position, c.low, c.high);
      continue;
    }
    // A control without text is still listed when it has a font, so that the font can be seen.
    if (c.text.empty() && !c.font) continue;
    line += FormatPrintf(" | %d:", c.id) + Quoted(c.text);
    const bool choice = c.kind == ControlKind::kRadio || c.kind == ControlKind::kCheckBox;
    if (choice && c.checked) line += " (checked)";
    if (c.font) line += " (font " + FontText(*c.font) + ")";
  }
  if (entry.flags & MB_SYSTEMMODAL) line += " (system-modal)";
  return line;
}

std::string OutcomeLine(const ShownDialog& entry) {
  // The caption is the one the dialog opened with, even if it changed later. A dialog "Setup"
  // ended by its default button 1 with result 1 gives: ui: "Setup" -> 1 (press 1 by default).
  std::string line = "ui: " + Quoted(entry.caption) + FormatPrintf(" -> %d", entry.result);
  if (!entry.answers.empty()) {
    line += " (";
    for (size_t i = 0; i < entry.answers.size(); ++i) {
      if (i) line += "; ";
      line += entry.answers[i].answer.Describe();
      line += entry.answers[i].fromScript ? " by script" : " by default";
    }
    line += ")";
  }
  if (entry.scriptMismatch) line += " [script answer did not fit]";
  return line;
}

std::string MenuLine(const ShownMenu& entry) {
  std::string line = FormatPrintf("ui: menu for window %u:", entry.owner);
  for (const MenuItem& item : entry.items) {
    if (item.separator) continue;
    line += FormatPrintf(" | %u:", item.id) + Quoted(item.text);
    if (!item.enabled) line += " (greyed)";
    if (item.checked) line += " (checked)";
  }
  line += FormatPrintf(" -> %u", entry.chosen);
  if (entry.scriptMismatch) line += " [script answer did not fit]";
  return line;
}

HeadlessFrontEnd::HeadlessFrontEnd() : echo_(EchoWanted()) {
  const char* path = std::getenv(kScriptVariable);
  if (path == nullptr || *path == '\0') return;
  std::string error;
  if (std::optional<std::vector<Answer>> answers = ReadAnswerScript(path, error)) {
    SetScript(std::move(*answers));
  } else {
    // Said even with echo off: the run goes on unscripted.
    error += "\n";
    std::fwrite(error.data(), 1, error.size(), stderr);
    std::fflush(stderr);
  }
}

void HeadlessFrontEnd::SetScript(std::vector<Answer> answers) {
  script_.assign(answers.begin(), answers.end());
}

void HeadlessFrontEnd::AddAnswer(Answer answer) {
  script_.push_back(std::move(answer));
}

void HeadlessFrontEnd::Clear() {
  script_.clear();
  record_.clear();
  // The indexes must go together with record_, or a dialog still open would point past its end.
  // The echo setting and the wait cursor's present state are kept.
  openEntries_.clear();
  defaultsGiven_.clear();
  waitCursorChanges_ = 0;
  menus_.clear();
  tray_.clear();
  beeps_.clear();
  desktop_ = kDefaultDesktop;
  colours_.clear();
  textHeight_ = 0;
}

// The map holds indexes because record_ may move its entries as it grows. The returned pointer is
// therefore good only until another dialog is recorded or Clear runs. Null means the dialog is not
// being recorded, as after Clear, so callers must test it.
ShownDialog* HeadlessFrontEnd::EntryOf(const Dialog& dialog) {
  auto it = openEntries_.find(&dialog);
  return it == openEntries_.end() ? nullptr : &record_[it->second];
}

void HeadlessFrontEnd::Echo(const std::string& line) const {
  if (!echo_) return;
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void HeadlessFrontEnd::DialogShown(Dialog& dialog) {
  ShownDialog entry;
  entry.kind = dialog.kind();
  entry.templateId = dialog.templateId();
  entry.caption = dialog.caption();
  entry.text = dialog.text();
  entry.flags = dialog.flags();
  entry.modal = dialog.isModal();
  entry.controls = dialog.controls();
  entry.defaultButton = dialog.defaultButton();
  entry.placement = dialog.placement();
  record_.push_back(std::move(entry));
  openEntries_[&dialog] = record_.size() - 1;
  defaultsGiven_[&dialog] = 0;
  Echo(PromptLine(record_.back()));
}

void HeadlessFrontEnd::DialogChanged(Dialog& dialog, const Control* control) {
  ShownDialog* entry = EntryOf(dialog);
  // Control changes are ignored, which keeps the recorded controls as they were at opening.
  if (!entry || control) return;
  entry->placement = dialog.placement();
  const std::string& last = entry->captions.empty() ? entry->caption : entry->captions.back();
  // A change of placement alone also arrives here, so a caption is added only when it differs from
  // the latest one: "A" to "B" and back to "A" records "B", "A".
  if (dialog.caption() != last) entry->captions.push_back(dialog.caption());
}

// Returns whether the answer fitted the dialog; AnswerWanted uses a false to fall back to a
// default.
bool HeadlessFrontEnd::Apply(Dialog& dialog, const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::kPress:
      return dialog.Press(answer.button);
    case Answer::Kind::kType: {
      const Control* edit = dialog.FindControl(answer.control);
      // Both the edit and the button are checked before typing, so that an answer with an unusable
      // button does not leave its text behind in the dialog.
      if (!edit || edit->kind != ControlKind::kEdit || !dialog.IsPressable(answer.button)) {
        return false;
      }
      return dialog.TypeText(answer.control, answer.text) && dialog.Press(answer.button);
    }
    case Answer::Kind::kEscape:
      return dialog.Escape();
    case Answer::Kind::kTimeOut:
      // Nothing is done to the dialog: waiting is the answer, and it fits only one that ends by
      // itself.
      return dialog.EndsItself();
    case Answer::Kind::kChoose:
      return false;
    case Answer::Kind::kSelect:
      return dialog.Select(answer.control, answer.button);
    case Answer::Kind::kDoubleClick:
      return dialog.DoubleClick(answer.control, answer.button);
  }
  return false;
}

void HeadlessFrontEnd::AnswerWanted(Dialog& dialog) {
  ShownDialog* entry = EntryOf(dialog);
  if (!script_.empty()) {
    Answer answer = std::move(script_.front());
    // The answer is used up whether it fits or not. One that does not fit is followed by a default
    // within this same call, so the dialog is not left without an answer.
    script_.pop_front();
    if (Apply(dialog, answer)) {
      if (entry) entry->answers.push_back({std::move(answer), true});
      return;
    }
    if (entry) entry->scriptMismatch = true;
    // The substr(4) cuts the leading "ui: " from the prompt, as this line already has its own.
    Echo("ui: script answer \"" + answer.Describe() + "\" does not fit " +
         (entry ? PromptLine(*entry).substr(4) : std::string("this dialog")));
  }
  // Unscripted: the default button, then Escape, then nothing more, so that
  // a dialog that ignores both waits instead of being asked in a circle.
  Answer answer = Answer::TimeOut();
  if (!dialog.EndsItself()) {
    int& given = defaultsGiven_[&dialog];
    // The count goes 0, 1, 2: the first call presses the default button, the second escapes, the
    // third gives up. If the button cannot be pressed at first, Escape comes at once and the count
    // is set to 1, so the increment below still leads to 2 and the next call gives up.
    if (given == 0 && dialog.IsPressable(dialog.defaultButton())) {
      answer = Answer::Press(dialog.defaultButton());
    } else if (given <= 1) {
      answer = Answer::Escape();
      given = 1;
    } else {
      Echo("ui: no answer left for " + Quoted(dialog.caption()));
      return;
    }
    // Counted before the dialog is acted on, so the reference into the map is not used afterwards.
    ++given;
    Apply(dialog, answer);
  }
  // A default is recorded even when the dialog refused it, since the result of Apply is not looked
  // at here.
  if (entry) entry->answers.push_back({std::move(answer), false});
}

void HeadlessFrontEnd::DialogHidden(Dialog& dialog, int result) {
  // Looked up before the erase, which removes the index it is found by; the entry itself stays in
  // record_. Erasing also lets a later dialog at the same address start afresh.
  ShownDialog* entry = EntryOf(dialog);
  openEntries_.erase(&dialog);
  defaultsGiven_.erase(&dialog);
  if (!entry) return;
  entry->ended = true;
  entry->result = result;
  Echo(OutcomeLine(*entry));
}

void HeadlessFrontEnd::WaitCursorChanged(bool shown) {
  waitCursorShown_ = shown;
  // Coming and going each count, so one full wait adds 2.
  ++waitCursorChanges_;
}

void HeadlessFrontEnd::Beep(uint32_t type) {
  beeps_.push_back(type);
  Echo(FormatPrintf("ui: beep %u", type));
}

void HeadlessFrontEnd::TrayChanged(const TrayIcon& icon, TrayChange change) {
  tray_.push_back({change, icon});
}

uint32_t HeadlessFrontEnd::MenuWanted(const Menu& menu, Hwnd owner) {
  ShownMenu entry{.owner = owner, .items = menu.items};
  // The front answer is only looked at first: one meant for a dialog stays in place and the menu
  // is dismissed. A choice the menu cannot take is used up, and the result stays 0.
  if (!script_.empty() && script_.front().kind == Answer::Kind::kChoose) {
    const auto item = static_cast<uint32_t>(script_.front().button);
    script_.pop_front();
    if (menu.IsChoosable(item)) {
      entry.chosen = item;
    } else {
      entry.scriptMismatch = true;
    }
  }
  menus_.push_back(entry);
  Echo(MenuLine(entry));
  return entry.chosen;
}

int HeadlessFrontEnd::TextHeight(const FontSpec& font) {
  // A set height applies to every font. With 0, a font of height -12 gets the default's 12 + (12 +
  // 3) / 4 = 15.
  return textHeight_ != 0 ? textHeight_ : FrontEnd::TextHeight(font);
}

Colour HeadlessFrontEnd::SysColor(int index) {
  auto it = colours_.find(index);
  return it != colours_.end() ? it->second : FrontEnd::SysColor(index);
}

void HeadlessFrontEnd::SetSysColor(int index, Colour colour) {
  // Stored before the dialogs are told, so that a handler asking for the colour during the message
  // gets the new one.
  colours_[index] = colour;
  SysColorsChanged();
}

}  // namespace platform::ui
