/*
 * Turns MB_ flags into a dialog whose button ids are the results, then runs it modally. The type
 * bits choose the buttons and the default bits choose one of them by position. Pressing a button
 * ends the run with that button's id.
 */
#include "platform/ui/message_box.h"

#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/front_end.h"

namespace platform::ui {

namespace {

struct ButtonSpec {
  int id;
  const char* text;
};

std::vector<ButtonSpec> ButtonsOf(uint32_t type) {
  switch (type) {
    case MB_OK:
      return {{IDOK, "OK"}};
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {};
  }
}

class MessageBoxDialog : public Dialog {
 public:
  MessageBoxDialog(const std::string& text, const std::string& caption, uint32_t flags,
                   const std::vector<ButtonSpec>& buttons)
      : Dialog(0, caption) {
    SetKind(DialogKind::kMessageBox);
    SetText(text);
    SetFlags(flags);
    AddControl(kMessageTextId, ControlKind::kStatic, text);
    for (const ButtonSpec& b : buttons) AddControl(b.id, ControlKind::kButton, b.text);
    // A default beyond the last button falls back to the first.
    const size_t index = (flags & MB_DEFMASK) >> 8;
    // MB_DEFMASK shifted down gives a position: 0x100 is index 1, so MB_YESNO starts on No. The
    // list must not be empty here.
    SetDefaultButton(buttons[index < buttons.size() ? index : 0].id);
  }

 protected:
  void OnCommand(int id, int /*code*/) override {
    // With no Cancel button, a lone OK takes IDCANCEL as OK; the other sets stay open.
    if (id == IDCANCEL && !FindControl(IDCANCEL)) {
      if ((flags() & MB_TYPEMASK) == MB_OK) EndDialog(IDOK);
      return;
    }
    const Control* c = FindControl(id);
    if (c && c->kind == ControlKind::kButton) EndDialog(id);
  }
};

}  // namespace

int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags) {
  const std::vector<ButtonSpec> buttons = ButtonsOf(flags & MB_TYPEMASK);
  // Stops an unknown set before the constructor indexes the list.
  if (buttons.empty()) return 0;
  MessageBoxDialog box(text, caption, flags, buttons);
  return box.RunModal(owner);
}

void MessageBeep(uint32_t type) {
  CurrentFrontEnd().Beep(type);
}

}  // namespace platform::ui
