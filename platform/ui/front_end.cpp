#include "platform/ui/front_end.h"

#include <algorithm>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/headless_front_end.h"

namespace platform::ui {

namespace {
FrontEnd* current = nullptr;  // null: the headless one
}  // namespace

HeadlessFrontEnd& Headless() {
  static HeadlessFrontEnd headless;
  return headless;
}

FrontEnd& CurrentFrontEnd() {
  return current ? *current : Headless();
}

void SetFrontEnd(FrontEnd* frontEnd) {
  current = frontEnd;
}

int FrontEnd::TextHeight(const FontSpec& font) {
  if (font.height < 0) return -font.height + (-font.height + 3) / 4;
  return font.height > 0 ? font.height : 16;
}

Colour FrontEnd::SysColor(int index) {
  return index == COLOR_BTNFACE ? kLightGrey : 0;
}

void SysColorsChanged() {
  // A handler may close dialogs: walk a copy, and only those still open.
  const std::vector<Dialog*> open = OpenDialogs();
  for (Dialog* dialog : open) {
    const auto& now = OpenDialogs();
    if (std::find(now.begin(), now.end(), dialog) == now.end()) continue;
    SendMessage(dialog->hwnd(), WM_SYSCOLORCHANGE);
  }
}

}  // namespace platform::ui
