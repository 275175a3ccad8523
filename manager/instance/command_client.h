// The other side of the command socket: a second instance, or another program
// of the suite, sends one request to the first instance and reads its answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace instance {

// Sends {0xBEC5, wParam, lParam} to the socket at socketPath and waits up to
// timeoutMs (0 or less: no limit) for the answer. Null when nobody listens, the
// listener is of another user, or no answer comes.
std::optional<int32_t> SendManagerCommand(const std::string& socketPath, uint32_t wParam,
                                          int32_t lParam, int timeoutMs);

}  // namespace instance
