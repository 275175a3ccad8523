// The packet buffer: a heap block that holds one received block (and, in the
// sync library, one request). Callers only ever see the data pointer; the
// head in front of it names the transport whose receive cache it is.
#pragma once

#include <cstddef>
#include <cstdint>

class CTransportBase;

#pragma pack(push, 1)
struct PacketBufferHead {
  CTransportBase* owner;  // null = unowned, freed when given back
  uint32_t size;          // data size asked for at allocation
  uint32_t tag;           // kPacketTag
};
#pragma pack(pop)
static_assert(sizeof(PacketBufferHead) == 16, "owner is pointer-sized");
static_assert(offsetof(PacketBufferHead, size) == 8);
static_assert(offsetof(PacketBufferHead, tag) == 12);

inline constexpr uint32_t kPacketTag = 0x6D627566;
inline constexpr size_t kPacketGuardSize = 10;
inline constexpr uint8_t kPacketGuardByte = 0xCE;
inline constexpr size_t kPacketOverhead = sizeof(PacketBufferHead) + kPacketGuardSize;

// Allocates head + size + guard; returns the data pointer, or null.
void* PacketAlloc(uint32_t size);
// Frees a block from its data pointer; null is ignored.
void PacketFree(void* data);
// The head in front of a data pointer.
PacketBufferHead* PacketHead(void* data);
