/*
 * Turns the two kinds of failure an exchange can meet, the handheld's error word and the
 * transport's result, into the one set of Sync API results that callers see.
 */
#include "synclib/core/result_maps.h"

#include <iterator>

#include "transport/trans_error.h"

namespace dbrelay {
namespace {

// Indexed by the handheld's error word.
const SyncResult kHandheldErrors[] = {
    0,                   // 0
    SR_REMOTE_SYSTEM,    // 1
    SR_UNSUPPORTED,      // 2
    SR_REMOTE_MEMORY,    // 3
    SR_REMOTE_BAD_ARG,   // 4
    SR_NOT_FOUND,        // 5
    SR_NONE_OPEN,        // 6
    SR_ALREADY_OPEN,     // 7
    SR_TOO_MANY_FILES,   // 8
    SR_EXISTS,           // 9
    SR_OPEN_FAILED,      // 10
    SR_RECORD_DELETED,   // 11
    SR_RECORD_BUSY,      // 12
    SR_BAD_OPERATION,    // 13
    SR_UNKNOWN,          // 14
    SR_READ_ONLY,        // 15
    SR_NO_SPACE,         // 16
    SR_DATA_LIMIT,       // 17
    SR_HH_CANCELLED,     // 18
    SR_BAD_ARG_WRAPPER,  // 19
    SR_ARG_MISSING,      // 20
};

}  // namespace

// The bound comes from the table itself, so the last entry, 20, gives SR_ARG_MISSING while 21 and
// above give SR_UNKNOWN.
SyncResult MapHandheldError(uint16_t error) {
  return error < std::size(kHandheldErrors) ? kHandheldErrors[error] : SR_UNKNOWN;
}

SyncResult MapTransportError(int32_t transError) {
  switch (transError) {
    case TRANS_OK:
      return 0;
    case TRANS_ERR_NO_BUFFER:
      return SR_NO_MEMORY;
    // Gives the same result as handheld error word 3, so callers can't tell the two apart.
    case TRANS_ERR_PEER_ABORT:
      return SR_REMOTE_MEMORY;
    case TRANS_ERR_CANCELLED:
      return SR_PC_CANCELLED;
    case TRANS_ERR_LINK:
      return SR_CONNECTION_LOST;
    default:
      return SR_UNKNOWN;
  }
}

}  // namespace dbrelay
