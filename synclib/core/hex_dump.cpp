/*
 * Formats a short, bounded dump in a work string, then copies as much as fits into the caller's
 * buffer.
 */
#include "synclib/core/hex_dump.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace dbrelay {

void HexDump(const void* data, uint32_t length, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Null data counts as zero bytes whatever the length says, so the output is an empty string.
  uint32_t n = bytes == nullptr ? 0 : (length < 32 ? length : 32);
  std::string work;
  while (n > 0) {
    const uint32_t k = n < 16 ? n : 16;
    std::string printable;
    for (uint32_t i = 0; i < 16; ++i) {
      if (i < k) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        work += hex;
        printable += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.';
      } else {
        // Missing bytes still take three columns, which keeps the bar aligned: 20 bytes give a
        // second line with 4 values and 12 blanks.
        work += "   ";
      }
      if (i == 7) work += "  ";
    }
    work += "     | ";
    work += printable;
    work += "\n";
    bytes += k;
    n -= k;
  }
  if (work.size() >= kHexDumpWorkSize) work.resize(kHexDumpWorkSize - 1);
  // Clearing the whole buffer first supplies the terminator, as the copy stops at size - 1.
  std::memset(out, 0, size);
  std::memcpy(out, work.data(), work.size() < size ? work.size() : size - 1);
}

}  // namespace dbrelay
