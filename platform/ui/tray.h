// The tray: icons that windows put there, each with an id, an icon, a tip
// and a callback message through which the icon's mouse events reach its
// window, posted on the loop. What the tray shows goes to the front-end.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/ui_codes.h"

namespace platform::ui {

// Operations and the fields they carry.
enum : uint32_t { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : uint32_t { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4 };

// The tray keeps this many characters of a tip; a longer tip is cut.
inline constexpr size_t kMaxTrayTip = 63;

struct NotifyIconData {
  Hwnd hwnd = 0;
  uint32_t id = 0;
  uint32_t flags = 0;            // which of the fields below count
  uint32_t callbackMessage = 0;  // NIF_MESSAGE
  int icon = 0;                  // NIF_ICON: an icon resource id
  std::string tip{};             // NIF_TIP
};

struct TrayIcon {
  Hwnd hwnd = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;  // 0: its window hears nothing
  int icon = 0;
  std::string tip{};  // at most kMaxTrayTip characters
  bool operator==(const TrayIcon&) const = default;
};

// Adds, changes or removes the icon (hwnd, id). False, changing nothing,
// for adding one that is there, changing or removing one that is not, a
// window that does not exist (adding and changing), or another operation.
bool ShellNotifyIcon(uint32_t operation, const NotifyIconData& data);
// The icons in the tray, in the order they were added.
const std::vector<TrayIcon>& TrayIcons();
const TrayIcon* FindTrayIcon(Hwnd hwnd, uint32_t id);

// What the user does to an icon; front-ends call these. Each mouse message
// is posted to the icon's window as its callback message, wParam the icon's
// id and lParam the mouse message. False when there is no such icon, it has
// no callback message or its window is gone.
bool TrayMouseEvent(Hwnd hwnd, uint32_t id, uint32_t mouseMessage);
// Button down, then up.
bool ClickTrayIcon(Hwnd hwnd, uint32_t id, MouseButton button);
// Down, up, double click, up, as the window system reports a double click.
bool DoubleClickTrayIcon(Hwnd hwnd, uint32_t id, MouseButton button);

}  // namespace platform::ui
