/*
 * Keeps one list of tray icons, keyed by window and id, for the whole process. ShellNotifyIcon
 * changes the list first and then tells the front-end; the mouse functions go the other way,
 * looking the icon up and posting to its window. Nothing here locks the list.
 */
#include "platform/ui/tray.h"

#include <algorithm>

#include "platform/ui/front_end.h"

namespace platform::ui {

namespace {

std::vector<TrayIcon>& Icons() {
  static std::vector<TrayIcon> icons;
  return icons;
}

std::vector<TrayIcon>::iterator Locate(Hwnd hwnd, uint32_t id) {
  auto& icons = Icons();
  return std::find_if(icons.begin(), icons.end(),
                      [&](const TrayIcon& i) { return i.hwnd == hwnd && i.id == id; });
}

// Fields without their flag stay as they are: defaults for a new icon, earlier values for a
// changed one. A tip of 70 characters keeps its first 63.
void Apply(TrayIcon& icon, const NotifyIconData& data) {
  if (data.flags & NIF_MESSAGE) icon.callbackMessage = data.callbackMessage;
  if (data.flags & NIF_ICON) icon.icon = data.icon;
  if (data.flags & NIF_TIP) icon.tip = data.tip.substr(0, kMaxTrayTip);
}

uint32_t ButtonMessage(MouseButton button, uint32_t left, uint32_t right) {
  return button == MouseButton::kLeft ? left : right;
}

}  // namespace

bool ShellNotifyIcon(uint32_t operation, const NotifyIconData& data) {
  auto& icons = Icons();
  auto it = Locate(data.hwnd, data.id);
  switch (operation) {
    case NIM_ADD: {
      if (it != icons.end() || !IsWindow(data.hwnd)) return false;
      TrayIcon icon;
      icon.hwnd = data.hwnd;
      icon.id = data.id;
      Apply(icon, data);
      icons.push_back(icon);
      CurrentFrontEnd().TrayChanged(icons.back(), TrayChange::kAdded);
      return true;
    }
    case NIM_MODIFY:
      if (it == icons.end() || !IsWindow(data.hwnd)) return false;
      Apply(*it, data);
      CurrentFrontEnd().TrayChanged(*it, TrayChange::kModified);
      return true;
    case NIM_DELETE: {
      // The window is not checked here, so an icon can still be removed after its window has gone.
      if (it == icons.end()) return false;
      // Copied first, because erase invalidates the iterator and the front-end still needs the
      // icon's data.
      const TrayIcon gone = *it;
      icons.erase(it);
      CurrentFrontEnd().TrayChanged(gone, TrayChange::kRemoved);
      return true;
    }
    default:
      return false;
  }
}

const std::vector<TrayIcon>& TrayIcons() {
  return Icons();
}

// The pointer leads into the list, so adding or removing an icon can invalidate it.
const TrayIcon* FindTrayIcon(Hwnd hwnd, uint32_t id) {
  auto it = Locate(hwnd, id);
  return it == Icons().end() ? nullptr : &*it;
}

bool TrayMouseEvent(Hwnd hwnd, uint32_t id, uint32_t mouseMessage) {
  const TrayIcon* icon = FindTrayIcon(hwnd, id);
  if (!icon || icon->callbackMessage == 0) return false;
  return PostMessage(hwnd, icon->callbackMessage, id, static_cast<LParam>(mouseMessage));
}

bool ClickTrayIcon(Hwnd hwnd, uint32_t id, MouseButton button) {
  // If the press cannot be posted, the release is not tried.
  return TrayMouseEvent(hwnd, id, ButtonMessage(button, WM_LBUTTONDOWN, WM_RBUTTONDOWN)) &&
         TrayMouseEvent(hwnd, id, ButtonMessage(button, WM_LBUTTONUP, WM_RBUTTONUP));
}

bool DoubleClickTrayIcon(Hwnd hwnd, uint32_t id, MouseButton button) {
  return ClickTrayIcon(hwnd, id, button) &&
         TrayMouseEvent(hwnd, id, ButtonMessage(button, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK)) &&
         TrayMouseEvent(hwnd, id, ButtonMessage(button, WM_LBUTTONUP, WM_RBUTTONUP));
}

}  // namespace platform::ui
