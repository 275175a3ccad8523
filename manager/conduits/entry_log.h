// The entries' own numbered lines, filled with their one argument.
#pragma once

#include <string>

#include "manager/strings/tdlang_ids.h"

namespace conduits {

std::string EntryText(TdlangId id, const std::string& argument);

}  // namespace conduits
