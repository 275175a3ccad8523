// The password a simulated handheld keeps: the same encoding as the desktop's,
// so that a test sets `model.password` from the text a user would type.
#pragma once

#include <string>

#include "tests/handheld/command_handler.h"

namespace handheld {

// The 32 encoded bytes of text; empty for a text longer than 31 characters,
// which no handheld accepts.
Bytes HandheldPassword(const std::string& text);

}  // namespace handheld
