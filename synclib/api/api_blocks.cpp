// Application-information and sort-information blocks, and preferences.
#include "synclib/api/api_common.h"
#include "synclib/core/database_requests.h"
#include "synclib/core/replies.h"

using namespace dbrelay;

namespace {

// Does the work for both block reads; id selects the block in the request and in the reply
// expected for it.
SyncResult ReadBlock(uint8_t id, uint8_t handle, InfoBlockBuffer* block) {
  if (block == nullptr || block->buffer == nullptr) return SR_NOT_INITIALIZED;
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  block->reserved = 0;
  CReadBlockRequest request(id, handle, block->bufferSize);
  // Cleared before the exchange, so a failed read reports a size of 0 and not one left from an
  // earlier call.
  block->blockSize = 0;
  CReadBlockReply reply(id);
  const SyncResult result = ExchangeAndMap(*session, request, reply);
  if (result != 0) return result;
  const ByteView data = reply.BlockData();
  // With 500 bytes stated, room for 100 and 100 delivered, this gives 500, which tells the caller
  // that the block was cut. With only 60 delivered it gives 60, since the reply fell short of the
  // 100 asked for.
  block->blockSize =
      static_cast<uint16_t>(SizeDelivered(reply.blockSize, block->bufferSize, data.size));
  CopyBounded(block->buffer, block->bufferSize, data.data, data.size);
  return 0;
}

// Tests nothing itself: both callers must first have checked the block, its buffer and the
// session. The size is a separate argument because the two callers take it from different fields.
SyncResult WriteBlock(uint8_t id, uint8_t handle, InfoBlockBuffer* block, uint16_t size) {
  CSyncSession* session = CurrentSession();
  block->reserved = 0;
  CWriteBlockRequest request(id, handle, DataRef(block->buffer, size));
  CSyncResponse reply(id);
  return ExchangeAndMap(*session, request, reply);
}

}  // namespace

SyncResult SyncReadDBAppInfoBlock(uint8_t handle, InfoBlockBuffer* block) {
  return ReadBlock(kReadAppBlock, handle, block);
}

SyncResult SyncReadDBSortInfoBlock(uint8_t handle, InfoBlockBuffer* block) {
  return ReadBlock(kReadSortBlock, handle, block);
}

SyncResult SyncWriteDBAppInfoBlock(uint8_t handle, InfoBlockBuffer* block) {
  if (block == nullptr || block->buffer == nullptr) return SR_NOT_INITIALIZED;
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  // The block size may be what the handheld reported for a block larger than
  // the buffer that was read: never send more than the buffer holds.
  if (block->blockSize > block->bufferSize) return SR_BUFFER_TOO_SMALL;
  // Sends blockSize bytes, the field a read fills in, so a block that was read whole can be
  // written back without setting the size again.
  return WriteBlock(kWriteAppBlock, handle, block, block->blockSize);
}

// Sends bufferSize bytes and does not look at blockSize, so the caller sets bufferSize to the
// length to be written.
SyncResult SyncWriteDBSortInfoBlock(uint8_t handle, InfoBlockBuffer* block) {
  if (block == nullptr || block->buffer == nullptr) return SR_NOT_INITIALIZED;
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  return WriteBlock(kWriteSortBlock, handle, block, block->bufferSize);
}

SyncResult SyncReadAppPreference(PreferenceBlock* pref) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (pref == nullptr) return SR_BAD_PARAM;
  pref->reserved = 0;
  CReadAppPreferenceRequest request(pref->creator, pref->preferenceId, pref->bytesWanted,
                                    pref->backedUp != 0);
  CAppPreferenceReply reply;
  // The error word is mapped only at the end, and not by ExchangeAndMap, because the version and
  // the handheld's size are passed on even when that word is not 0.
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) return exchanged;
  pref->version = reply.version;
  pref->handheldSize = reply.handheldSize;
  // Stays 0 when the handheld reports an error. On success it may be below handheldSize, which
  // shows that only part of the preference was copied.
  pref->bytesCopied = 0;
  if (reply.ErrorWord() == 0) {
    pref->bytesCopied = static_cast<uint16_t>(
        CopyBounded(pref->buffer, pref->bufferSize, reply.data.data, reply.data.size));
  }
  return MapHandheldError(reply.ErrorWord());
}

// The largest buffer accepted is 65523 bytes, since 65523 + 12 = 65535 just fits in 16 bits. The
// sum is made in 64 bits so that it cannot wrap and pass the test.
SyncResult SyncWriteAppPreference(PreferenceBlock* pref) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (pref == nullptr) return SR_BAD_PARAM;
  pref->reserved = 0;
  // The whole size must fit the 16-bit size field: a larger one would be cut.
  if (uint64_t{pref->bufferSize} + 12 > 0xFFFF) return SR_BAD_PARAM;
  CWriteAppPreferenceRequest request(pref->creator, pref->preferenceId, pref->version,
                                     pref->backedUp != 0, DataRef(pref->buffer, pref->bufferSize));
  CSyncResponse reply(kWriteAppPreference);
  return ExchangeAndMap(*session, request, reply);
}
