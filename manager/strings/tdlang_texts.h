// The manager's own table: the texts of TDLANG.so, compiled in, for code that
// runs before (or without) the language library.
#pragma once

#include <string>

#include "manager/strings/tdlang_ids.h"
#include "suite/vorncmn/lang_table.h"

namespace tdlang {

const OwnStringTable& OwnTexts();
// The own text of id; empty when the table has none.
std::string OwnText(TdlangId id);

}  // namespace tdlang
