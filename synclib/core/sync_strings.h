// The library's own string table, by number.
#pragma once

#include <cstdint>

namespace dbrelay {

enum SyncTextId : uint32_t {
  kTextInitialized = 101,
  kTextSendingCommand = 102,
  kTextPacketTrace = 103,
  kTextResponseTrace = 104,
  kTextOpenFailed = 105,
  kTextTryingToOpen = 106,
  kTextRejectedRecord = 107,
};

// The text, or "" for an unknown id.
const char* SyncText(uint32_t id);

}  // namespace dbrelay
