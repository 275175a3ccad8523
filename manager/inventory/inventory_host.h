// What the inventory needs of the application during a session. Each member
// left empty takes the default named beside it, so tests set only what they
// look at.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/text/format.h"

namespace inventory {

struct InventoryHost {
  // Flash-ROM mode (bit 0 of the session's flash word). Default: off.
  std::function<bool()> flashRom;
  // The verbose switch: the listings are written to the log. Default: off.
  std::function<bool()> verbose;
  // The session log's AddLogEntry. Default: a plain line of the log writer.
  std::function<void(const std::string& text, int flag)> addLogEntry;
  // A text of the manager by number. Default: the manager's own table.
  std::function<std::string(unsigned id)> text;

  bool FlashRom() const;
  bool Verbose() const;
  void AddLogEntry(const std::string& text, int flag) const;
  std::string Text(unsigned id) const;
  // The text with its arguments; the own table's text when the loaded one
  // does not fit them.
  std::string Filled(unsigned id, const std::vector<platform::FormatArg>& args) const;
};

}  // namespace inventory
