/*
 * Finds menu items by id in a plain vector and turns the front-end's choice into a posted command.
 * Lookups, edits and the choosable test share one search, which skips separators and stops at the
 * first match.
 */
#include "platform/ui/menu.h"

#include <algorithm>

#include "platform/ui/front_end.h"
#include "platform/ui/ui_codes.h"

namespace platform::ui {

namespace {
template <class Items>
auto Locate(Items& items, uint32_t id) {
  return std::find_if(items.begin(), items.end(),
                      [id](const MenuItem& i) { return !i.separator && i.id == id; });
}
}  // namespace

const MenuItem* Menu::Find(uint32_t id) const {
  auto it = Locate(items, id);
  return it == items.end() ? nullptr : &*it;
}

bool Menu::DeleteItem(uint32_t id) {
  auto it = Locate(items, id);
  if (it == items.end()) return false;
  items.erase(it);
  return true;
}

bool Menu::EnableItem(uint32_t id, bool enabled) {
  auto it = Locate(items, id);
  if (it == items.end()) return false;
  it->enabled = enabled;
  return true;
}

bool Menu::CheckItem(uint32_t id, bool checked) {
  auto it = Locate(items, id);
  if (it == items.end()) return false;
  it->checked = checked;
  return true;
}

bool Menu::IsChoosable(uint32_t id) const {
  const MenuItem* item = Find(id);
  return item && item->enabled;
}

uint32_t TrackPopupMenu(const Menu& menu, Hwnd owner) {
  const uint32_t chosen = CurrentFrontEnd().MenuWanted(menu, owner);
  // An id that is missing, disabled or a separator's counts as a dismissal.
  if (chosen == 0 || !menu.IsChoosable(chosen)) return 0;
  // A failed post also gives 0, so a nonzero result means the command was queued.
  if (!PostMessage(owner, WM_COMMAND, MakeCommandWParam(chosen, 0), 0)) return 0;
  return chosen;
}

}  // namespace platform::ui
