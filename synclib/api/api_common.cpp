/*
 * Bounds what goes from a reply into a caller's memory: one function settles the size to report,
 * and two copy no more than the room given.
 */
#include "synclib/api/api_common.h"

#include <cstring>

namespace dbrelay {

uint32_t SizeDelivered(uint32_t stated, uint32_t asked, uint32_t delivered) {
  const uint32_t owed = stated < asked ? stated : asked;
  return delivered < owed ? delivered : stated;
}

uint32_t CopyBounded(void* to, uint32_t room, const void* from, uint32_t size) {
  const uint32_t n = size < room ? size : room;
  if (to == nullptr || from == nullptr || n == 0) return 0;
  std::memcpy(to, from, n);
  return n;
}

void CopyText(char* field, uint32_t width, const uint8_t* text, uint32_t length) {
  // Without room for a NUL nothing is written, and width - 1 below cannot wrap.
  if (width == 0) return;
  const uint32_t n = length < width - 1 ? length : width - 1;
  if (n != 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace dbrelay
