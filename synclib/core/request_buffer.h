// Request packets live in PacketBuffers. One 5120-byte buffer is cached, so
// that ordinary requests allocate nothing after the first.
#pragma once

#include <cstdint>

namespace dbrelay {

inline constexpr uint32_t kRequestCacheSize = 5120;

// A data pointer of at least length bytes, or null. The buffer is busy until
// released.
void* AllocRequestBuffer(uint32_t length);
// Null does nothing; the cached buffer is only marked free; others are freed.
void ReleaseRequestBuffer(void* data);
// Frees the cached buffer when it is free, and forgets it.
void FreeCachedRequestBuffer();

// Tests: the cached buffer (or null) and whether it is free.
void* CachedRequestBuffer();
bool CachedRequestBufferFree();

}  // namespace dbrelay
