#include "manager/app/relay_loop.h"

#include "synclib/core/command_ids.h"
#include "transport/linkserv.h"

namespace app {

RelayOutcome ForwardBlocks(const RelaySides& sides) {
  RelayOutcome outcome;
  // Once the end of sync has passed, the primary PC hanging up is its way of
  // saying it is done.
  bool endOfSyncPassed = false;
  const auto primaryStopped = [&](int32_t error) {
    outcome.end = endOfSyncPassed ? RelayEnd::kPrimaryFinished : RelayEnd::kPrimaryFailed;
    outcome.error = endOfSyncPassed ? 0 : error;
    return outcome;
  };
  for (;;) {
    uint16_t transId = 0;
    void* command = nullptr;
    uint32_t length = 0;
    int32_t result = sides.primary->RecvDataBlock(&transId, &command, &length);
    if (result != 0) return primaryStopped(result);
    if (command == nullptr || length == 0) {
      // Passed on, it would reach the handheld as a command of no kind.
      TransReturnRcvBuf(command);
      outcome.end = RelayEnd::kEmptyCommand;
      outcome.error = TRANS_ERR_BAD_STATE;
      return outcome;
    }
    const bool endOfSync = static_cast<const uint8_t*>(command)[0] == dbrelay::kEndOfSync;
    if (sides.preSend) sides.preSend(command, length);
    void* reply = nullptr;
    uint32_t replyLength = 0;
    result = sides.handheld->SendCommand(command, length, &reply, &replyLength);
    TransReturnRcvBuf(command);
    if (result != 0) {
      outcome.end = RelayEnd::kHandheldFailed;
      outcome.error = result;
      return outcome;
    }
    ++outcome.commands;
    if (!outcome.cancelForwarded && sides.cancelRequested && sides.cancelRequested()) {
      sides.primary->ForwardCancelRequest();
      outcome.cancelForwarded = true;
    }
    result = sides.primary->SendDataBlock(transId, reply, replyLength);
    TransReturnRcvBuf(reply);
    if (endOfSync) endOfSyncPassed = true;
    if (result != 0) return primaryStopped(result);
  }
}

}  // namespace app
