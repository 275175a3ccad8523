// The packet trace of the debug lines: at most the first 32 bytes, 16 a line,
// hex columns then the printable characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbrelay {

inline constexpr size_t kHexDumpWorkSize = 1024;

// Writes a NUL-terminated text of at most size - 1 characters into out.
void HexDump(const void* data, uint32_t length, char* out, size_t size);

}  // namespace dbrelay
