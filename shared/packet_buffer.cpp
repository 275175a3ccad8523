/*
 * Packs a head, the data and guard bytes into one malloc block and hands out the address just past
 * the head, so stepping back by the head's size finds both the head and the start of the block.
 */
#include "shared/packet_buffer.h"

#include <cstdlib>
#include <cstring>

void* PacketAlloc(uint32_t size) {
  // The size is widened before the addition, so one near the 32-bit limit does not wrap; size 100
  // takes 126 bytes.
  auto* raw = static_cast<uint8_t*>(std::malloc(size_t{size} + kPacketOverhead));
  if (raw == nullptr) return nullptr;
  auto* head = reinterpret_cast<PacketBufferHead*>(raw);
  head->owner = nullptr;
  head->size = size;
  head->tag = kPacketTag;
  std::memset(raw + sizeof(PacketBufferHead) + size, kPacketGuardByte, kPacketGuardSize);
  return raw + sizeof(PacketBufferHead);
}

PacketBufferHead* PacketHead(void* data) {
  return reinterpret_cast<PacketBufferHead*>(static_cast<uint8_t*>(data) -
                                             sizeof(PacketBufferHead));
}

void PacketFree(void* data) {
  if (data != nullptr) std::free(PacketHead(data));
}
