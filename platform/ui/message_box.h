// Message boxes: a modal dialog of kind kMessageBox built from MB_ flags and
// run on the message loop like any other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/ui_codes.h"

namespace platform::ui {

// The prompt's control id in a box; its buttons carry their results as ids.
constexpr int kMessageTextId = 0xFFFF;

// Shows text under caption with the buttons, icon, default button and
// modality of flags; returns the id of the button chosen (IDOK, IDYES, ...).
// Escape answers IDCANCEL when the box has a Cancel button, IDOK for MB_OK,
// and is ignored otherwise. Returns 0, showing nothing, for a button set
// outside MB_OK .. MB_RETRYCANCEL, and -1 when a WM_QUIT ended it.
int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags);

// A beep of a type (0 the default sound, or an MB_ICON flag), given to the front-end.
void MessageBeep(uint32_t type);

}  // namespace platform::ui
