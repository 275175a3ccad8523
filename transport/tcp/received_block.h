// A received block held for the length of a scope and given back at its end.
#pragma once

#include <cstdint>

#include "transport/linkserv.h"

namespace linkserv::tcp {

struct ReceivedBlock {
  uint16_t transId = 0;
  void* data = nullptr;
  uint32_t length = 0;

  ReceivedBlock() = default;
  ReceivedBlock(const ReceivedBlock&) = delete;
  ReceivedBlock& operator=(const ReceivedBlock&) = delete;
  ~ReceivedBlock() { TransReturnRcvBuf(data); }

  const uint8_t* bytes() const { return static_cast<const uint8_t*>(data); }
};

}  // namespace linkserv::tcp
