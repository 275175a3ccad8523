// The manager's help, asked for by context. This host has no help viewer of
// its own: whoever shows help sets the handler, and without one a request
// does nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/msgloop/message_loop.h"

// The help key's message to a dialog (F1); a dialog answers whether it
// handled it.
inline constexpr uint32_t kHelpMessage = 0x0053;

using HelpHandler = std::function<void(uint32_t context)>;

void SetHelpHandler(HelpHandler handler);
void RequestHelp(uint32_t context);
