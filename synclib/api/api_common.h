// What the Sync API operations share: the session test and the exchange
// followed by the mapping of the handheld's error word.
#pragma once

#include "synclib/core/result_maps.h"
#include "synclib/core/session.h"
#include "synclib/sync_api.h"

namespace dbrelay {

// The exchange's result, or when it is 0 the reply's error word mapped.
inline SyncResult ExchangeAndMap(CSyncSession& session, CSyncRequest& request,
                                 CSyncResponse& reply) {
  const SyncResult result = session.ExchangeCommand(request, reply);
  return result != 0 ? result : MapHandheldError(reply.ErrorWord());
}

// The size to give back for data whose size the handheld states: that size,
// unless the reply stops short of what it owes (the stated size, or `asked`
// when the request asked for less), when it is the bytes delivered, so that
// no caller takes what its buffer held before for data.
uint32_t SizeDelivered(uint32_t stated, uint32_t asked, uint32_t delivered);
inline constexpr uint32_t kAskedAll = 0xFFFFFFFF;  // a request that names no amount

// Copies at most `room` bytes; returns the count copied.
uint32_t CopyBounded(void* to, uint32_t room, const void* from, uint32_t size);

// Copies a received text into a char field of `width` bytes: at most width - 1
// characters, always NUL-terminated.
void CopyText(char* field, uint32_t width, const uint8_t* text, uint32_t length);

}  // namespace dbrelay
