/*
 * Computes a table-driven 16-bit CRC and an 8-bit sum; both take a start value, so data in pieces
 * can be checked by passing on the previous result.
 */
#include <array>

#include "transport/transport_base.h"

namespace {

// For entry 1, seven shifts take 0x0100 to 0x8000; the eighth drops the top bit and leaves 0x1021.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint16_t Crc16(const void* data, uint32_t length, uint16_t start) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint16_t crc = start;
  for (uint32_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

// The sum wraps at 256: 0xFF plus 2 gives 1.
uint8_t Sum8(uint8_t start, const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint8_t sum = start;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  return sum;
}
