// The forwarding of a Ferrylink relay: command blocks from the primary PC go
// to the handheld unchanged, and each reply goes back with its command's
// transaction id, until one side stops.
#pragma once

#include <cstdint>
#include <functional>

#include "synclib/sync_result.h"
#include "transport/transport_base.h"

namespace app {

enum class RelayEnd {
  kPrimaryFinished,  // the primary PC ended the sync, then hung up
  kPrimaryFailed,    // receiving from or replying to the primary PC failed first
  kHandheldFailed,   // the exchange with the handheld failed
  kEmptyCommand,     // the primary PC sent a block without a command
};

struct RelayOutcome {
  RelayEnd end = RelayEnd::kPrimaryFailed;
  int32_t error = 0;  // the failed step's result; 0 when the primary PC finished
  bool cancelForwarded = false;
  uint32_t commands = 0;  // answered by the handheld and passed back
};

struct RelaySides {
  CTransportBase* primary = nullptr;
  CTransportBase* handheld = nullptr;
  // Asked after each successful exchange with the handheld; the first yes is
  // passed to the primary PC, once.
  std::function<bool()> cancelRequested;
  // Run on each command before it goes to the handheld.
  std::function<SyncResult(void* block, uint32_t length)> preSend;
};

// Every block either transport lends is given back before this returns.
RelayOutcome ForwardBlocks(const RelaySides& sides);

}  // namespace app
