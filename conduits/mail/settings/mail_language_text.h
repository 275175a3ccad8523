// A text of the mail conduit's settings and dialog: from the language library
// when one is open and holds it, else from the caller's own table; empty when
// neither has it.
#pragma once

#include <cstdint>
#include <string>

#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"

std::string MailLanguageText(HLANG library, const OwnStringTable& own, uint32_t id);
