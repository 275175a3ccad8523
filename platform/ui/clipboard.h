// The clipboard's text, shared by the process's controls. A graphical
// front-end mirrors it to and from the desktop's clipboard. User-interface
// thread only.
#pragma once

#include <optional>
#include <string>

namespace platform::ui {

// Empty when the clipboard holds no text (an empty text is a text).
std::optional<std::string> ClipboardText();
void SetClipboardText(std::string text);
void EmptyClipboard();

}  // namespace platform::ui
