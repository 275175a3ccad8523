/*
 * Checks the memory around a packet's data: the head in front, the guard bytes behind, and the
 * cases of size 0 and null.
 */
#include "shared/packet_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PacketBuffer, HeadAndGuardLayout) {
  void* data = PacketAlloc(5);
  ASSERT_NE(data, nullptr);
  // The head takes the 16 bytes just before the pointer that PacketAlloc returns.
  const auto* raw = static_cast<const uint8_t*>(data) - 16;
  // owner (8 bytes, null), size 5 and the tag, little-endian on this host.
  const uint8_t expectedHead[16] = {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x66, 0x75, 0x62, 0x6D};
  EXPECT_EQ(0, std::memcmp(raw, expectedHead, sizeof expectedHead));
  const auto* guard = static_cast<const uint8_t*>(data) + 5;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(guard[i], 0xCE) << i;
  EXPECT_EQ(PacketHead(data)->size, 5u);
  PacketFree(data);
}

TEST(PacketBuffer, ZeroSizeAndNull) {
  // Even an empty packet is a real block that has to be freed.
  void* data = PacketAlloc(0);
  ASSERT_NE(data, nullptr);
  PacketFree(data);
  PacketFree(nullptr);
}
