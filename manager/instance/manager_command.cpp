/*
 * Turns requests and answers into little-endian bytes and back, for both ends of the socket. A
 * ping with lParam 0 is C5 BE 00 00 followed by eight zero bytes.
 */
#include "manager/instance/manager_command.h"

#include "shared/byte_order.h"

namespace instance {

void EncodeRequest(const ManagerMessage& message, uint8_t (&out)[kRequestSize]) {
  PutLe32(out, message.message);
  PutLe32(out + 4, message.wParam);
  // The sign survives the round trip: -1 travels as FF FF FF FF.
  PutLe32(out + 8, static_cast<uint32_t>(message.lParam));
}

ManagerMessage DecodeRequest(const uint8_t (&in)[kRequestSize]) {
  return ManagerMessage{ReadLe32(in), ReadLe32(in + 4), static_cast<int32_t>(ReadLe32(in + 8))};
}

void EncodeAnswer(int32_t answer, uint8_t (&out)[kAnswerSize]) {
  PutLe32(out, static_cast<uint32_t>(answer));
}

int32_t DecodeAnswer(const uint8_t (&in)[kAnswerSize]) {
  return static_cast<int32_t>(ReadLe32(in));
}

}  // namespace instance
