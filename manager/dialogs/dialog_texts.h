// How the manager's dialogs read their texts: from the manager's own table,
// which holds the same lists as the language library. Names typed by the
// user or coming from the handheld are arguments, never formats.
#pragma once

#include <string>
#include <vector>

#include "manager/strings/tdlang_texts.h"
#include "platform/text/format.h"

namespace dialogs {

inline std::string Text(TdlangId id) {
  return tdlang::OwnText(id);
}

// The text filled with the arguments (printf or positional); the bare text
// when it does not take them.
inline std::string FillText(TdlangId id, const std::vector<platform::FormatArg>& args) {
  const std::string pattern = Text(id);
  return platform::FillTableText(pattern, args).value_or(pattern);
}

}  // namespace dialogs
