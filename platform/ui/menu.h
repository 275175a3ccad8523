// Popup menus: items with ids, shown for an owner window; the item the user
// chooses reaches the owner as WM_COMMAND, posted on the loop.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/msgloop/message_loop.h"

namespace platform::ui {

struct MenuItem {
  uint32_t id = 0;
  std::string text{};
  bool enabled = true;
  bool checked = false;
  bool separator = false;  // no id, no text, never chosen
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::vector<MenuItem> items;

  const MenuItem* Find(uint32_t id) const;
  // False when no item has the id.
  bool DeleteItem(uint32_t id);
  bool EnableItem(uint32_t id, bool enabled);
  bool CheckItem(uint32_t id, bool checked);
  // Whether the user may choose the item: there, enabled, not a separator.
  bool IsChoosable(uint32_t id) const;
};

// Shows the menu for owner until the user chooses or dismisses it. A choice
// of an item that may be chosen posts WM_COMMAND (wParam: the id, code 0;
// lParam 0) to owner and is returned; otherwise nothing is posted and 0 is
// returned.
uint32_t TrackPopupMenu(const Menu& menu, Hwnd owner);

}  // namespace platform::ui
