// The reply side of a command. A reply object takes the buffer the transport
// lent, reads the header and finds its arguments; nothing beyond the received
// length is ever read, whatever lengths the handheld claims.
//
// ReplyPacket (big-endian): command id with bit 7 set 1, argument count 1,
// handheld error 2, then the arguments from offset 4, each at an even offset.
#pragma once

#include <cstdint>

#include "synclib/core/sync_request.h"
#include "synclib/core/wire.h"

namespace dbrelay {

// Bytes inside a held reply.
struct ByteView {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  bool empty() const { return size == 0; }
};

class CSyncResponse : public CSyncCommand {
 public:
  // Id 0 is fine: a reply's id is never compared with its request's.
  explicit CSyncResponse(uint8_t commandId = 0) : CSyncCommand(commandId, 0) {}
  virtual ~CSyncResponse();
  // 0, or SR_ARG_MISSING when there is no reply or its expected argument is
  // missing or short. A handheld error ends the parse with 0 and no fields.
  virtual int32_t Parse();

  // Returns any buffer held, then keeps this one (a lent PacketBuffer).
  void TakeReplyBuffer(void* buffer, uint32_t length);
  void ReturnReplyBuffer();
  int32_t ParseReplyHeader();
  // The data of argument id (0x20, 0x21, 0x22), wholly inside the reply.
  bool FindArgument(uint8_t id, ByteView* found) const;
  uint16_t ErrorWord() const { return m_wError; }

  CSyncResponse(const CSyncResponse&) = delete;
  CSyncResponse& operator=(const CSyncResponse&) = delete;

 protected:
  // Reads the header; with no handheld error finds argument id holding at
  // least `fixed` bytes. False when the parse ends here, with *result its result.
  bool Expect(uint8_t id, uint32_t fixed, ArgumentReader* in, int32_t* result);

  uint16_t m_wError = 0;
  uint32_t m_ulReceived = 0;
  uint8_t* m_pReply = nullptr;
};

}  // namespace dbrelay
