// What the simulated handheld's link sides hand a received command block to:
// the command layer answers it with a reply block. Until the command layer is
// plugged in, a link side answers with canned replies.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace handheld {

using Bytes = std::vector<uint8_t>;
// Returns the reply block for a request block; an empty reply sends nothing.
using CommandHandler = std::function<Bytes(const Bytes& request)>;

}  // namespace handheld
