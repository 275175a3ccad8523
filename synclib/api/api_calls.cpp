// Calls of handheld applications and modules.
#include "synclib/api/api_common.h"
#include "synclib/core/replies.h"
#include "synclib/core/requests.h"

using namespace dbrelay;

SyncResult SyncCallApplication(const AppCallBlock* call, AppCallBlock* result) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (call == nullptr || result == nullptr) return SR_BAD_PARAM;
  // A null pointer is accepted only with a size of 0, on either side.
  if ((call->dataSize != 0 && call->data == nullptr) ||
      (result->dataSize != 0 && result->data == nullptr)) {
    return SR_BUFFER_TOO_SMALL;
  }
  CCallApplicationRequest request(call->creator, call->actionCode,
                                  DataRef(call->data, call->dataSize));
  CCallApplicationReply reply;
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) return exchanged;
  // Kept apart from the exchange's result so that the action and result codes below are handed
  // over even when the handheld reports an error.
  const SyncResult mapped = MapHandheldError(reply.ErrorWord());
  result->actionCode = reply.actionCode;
  result->resultCode = reply.resultCode;
  const ByteView data = reply.ResultData();
  if (data.empty()) {
    // Nothing copied (no result, or one whose stated size the argument does
    // not hold): the buffer's old bytes are no result.
    result->dataSize = 0;
    return mapped;
  }
  // A result that does not fit is not copied in part, and dataSize keeps the caller's value. The
  // handheld's own error, when there is one, goes before the size error.
  if (result->dataSize < data.size) return mapped != 0 ? mapped : SR_BUFFER_TOO_SMALL;
  result->dataSize =
      static_cast<uint16_t>(CopyBounded(result->data, result->dataSize, data.data, data.size));
  return mapped;
}

SyncResult SyncCallRemoteModule(ModuleCallBlock* call) {
  if (call != nullptr) call->reserved = 0;
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (call == nullptr) return SR_BAD_PARAM;
  SyncResult result = SR_BAD_PARAM;
  // The largest parameter block is 65513 bytes, as 65513 + 22 = 65535; the 64-bit sum cannot wrap.
  if (uint64_t{call->parameterSize} + 22 <= 0xFFFF) {
    call->resultSize = 0;
    CCallRemoteModuleRequest request(call->creator, call->type, call->actionCode,
                                     DataRef(call->parameters, call->parameterSize));
    CCallRemoteModuleReply reply;
    result = ExchangeAndMap(*session, request, reply);
    if (result == 0) {
      call->resultCode = reply.resultCode;
      // The request names no amount, so the whole stated size is owed: 50 stated and 30 delivered
      // gives 30.
      call->resultSize = SizeDelivered(reply.resultSize, kAskedAll, reply.data.size);
      // A null buffer counts as no room, whatever size the caller gave.
      const uint32_t room = call->resultBuffer != nullptr ? call->resultBufferSize : 0;
      CopyBounded(call->resultBuffer, room, reply.data.data, reply.data.size);
      // Here the part that fits has been copied and resultSize keeps the full size: with room for
      // 20 of 50 bytes the caller gets 20, the number 50 and this error, and can call again with
      // more room.
      if (call->resultSize > room) result = SR_BUFFER_TOO_SMALL;
    }
  }
  call->reserved = 0;
  return result;
}
