/*
 * Checks the two block checksums against known values, with empty input and with a start value
 * carried over.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "transport/transport_base.h"

TEST(Checksums, Crc16Xmodem) {
  const char* digits = "123456789";
  EXPECT_EQ(Crc16(digits, 9, 0), 0x31C3);
  EXPECT_EQ(Crc16(digits, 0, 0), 0);
  // Continuing from a partial result gives the same as one pass.
  EXPECT_EQ(Crc16(digits + 4, 5, Crc16(digits, 4, 0)), 0x31C3);
  const uint8_t one[] = {0x01};
  EXPECT_EQ(Crc16(one, 1, 0), 0x1021);
}

TEST(Checksums, Sum8DropsCarries) {
  const uint8_t bytes[] = {0xBE, 0xEF, 0xED, 0x01};
  // The full sum is 0x29B, of which 0x9B remains.
  EXPECT_EQ(Sum8(0, bytes, 4), static_cast<uint8_t>(0xBE + 0xEF + 0xED + 0x01));
  EXPECT_EQ(Sum8(0x10, bytes, 0), 0x10);
  const uint8_t ff[] = {0xFF, 0x02};
  // 0xFF + 0x02 is 0x101; the carry is lost.
  EXPECT_EQ(Sum8(0, ff, 2), 0x01);
}
