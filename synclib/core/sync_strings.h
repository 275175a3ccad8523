// The library's own string table, by number.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/format.h"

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
// Writes the text filled with its arguments as one plain log line.
void LogSyncText(int flag, uint32_t id, const std::vector<platform::FormatArg>& args);

}  // namespace dbrelay
