// The handheld's error words and the transport's results as Sync API results.
#pragma once

#include <cstdint>

#include "synclib/sync_result.h"

namespace dbrelay {

SyncResult MapHandheldError(uint16_t error);
SyncResult MapTransportError(int32_t transError);

}  // namespace dbrelay
