#include "synclib/core/request_buffer.h"

#include "shared/packet_buffer.h"

namespace dbrelay {
namespace {

// One thread calls the library, so the cache needs no lock.
void* gCache = nullptr;
bool gCacheFree = false;

}  // namespace

void* AllocRequestBuffer(uint32_t length) {
  if (length > kRequestCacheSize) return PacketAlloc(length);
  if (gCache != nullptr && gCacheFree) {
    gCacheFree = false;
    return gCache;
  }
  void* fresh = PacketAlloc(kRequestCacheSize);
  if (fresh == nullptr) return nullptr;
  // A busy cache belongs to its holder now: freed when released.
  gCache = fresh;
  gCacheFree = false;
  return fresh;
}

void ReleaseRequestBuffer(void* data) {
  if (data == nullptr) return;
  if (data == gCache) {
    gCacheFree = true;
    return;
  }
  PacketFree(data);
}

void FreeCachedRequestBuffer() {
  if (gCache != nullptr && gCacheFree) {
    PacketFree(gCache);
    gCache = nullptr;
    gCacheFree = false;
  }
}

void* CachedRequestBuffer() {
  return gCache;
}
bool CachedRequestBufferFree() {
  return gCacheFree;
}

}  // namespace dbrelay
