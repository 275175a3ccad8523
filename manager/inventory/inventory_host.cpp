/*
 * Wraps the optional callbacks so that callers need not test for an empty one; Filled builds on
 * Text, and both end in the manager's own table.
 */
#include "manager/inventory/inventory_host.h"

#include "manager/strings/tdlang_texts.h"
#include "suite/tdlog/tdlog.h"

namespace inventory {

bool InventoryHost::FlashRom() const {
  return flashRom && flashRom();
}

bool InventoryHost::Verbose() const {
  return verbose && verbose();
}

void InventoryHost::AddLogEntry(const std::string& line, int flag) const {
  if (addLogEntry) {
    addLogEntry(line, flag);
  } else {
    LogWriteLine(line.c_str(), kLogPlain, flag);
  }
}

std::string InventoryHost::Text(unsigned id) const {
  std::string own = tdlang::OwnText(static_cast<TdlangId>(id));
  if (!text) return own;
  std::string loaded = text(id);
  // An empty string from the callback counts as a missing text.
  return loaded.empty() ? own : loaded;
}

std::string InventoryHost::Filled(unsigned id, const std::vector<platform::FormatArg>& args) const {
  // If the own text does not take the arguments either, it is returned unfilled.
  if (auto filled = platform::FillTableText(Text(id), args)) return *filled;
  const std::string own = tdlang::OwnText(static_cast<TdlangId>(id));
  return platform::FillTableText(own, args).value_or(own);
}

}  // namespace inventory
