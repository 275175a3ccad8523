// The engine's record buffer and the block over it in the open mail
// database, for the passes that read or write handheld records.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "conduits/mail/engine/mail_conduit.h"
#include "synclib/sync_api.h"

// A zeroed buffer of kMailRecordBufferSize bytes, block cleared and set over
// it; null, the block untouched, when there is no memory for it.
inline std::unique_ptr<uint8_t[]> NewMailRecordBlock(uint8_t dbHandle, HandheldRecordBlock& block) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMailRecordBufferSize]());
  if (!buffer) return nullptr;
  std::memset(&block, 0, sizeof block);
  block.handle = dbHandle;
  block.bufferSize = kMailRecordBufferSize;
  block.buffer = buffer.get();
  return buffer;
}
