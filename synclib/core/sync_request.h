// The request side of a command: one object builds one packet.
//
// CommandPacket (big-endian): command id 1, argument count 1, then the
// arguments. An argument is short (id 0x20 + k, length 1, data) or long (id
// with bit 7 set, a zero byte, length 2, data). Requests here carry at most one.
#pragma once

#include <cstdint>

#include "synclib/core/wire.h"

namespace dbrelay {

// Root of every request and reply object.
class CSyncCommand {
 public:
  CSyncCommand(uint8_t commandId, uint8_t argCount)
      : m_bCommandId(commandId), m_bArgCount(argCount) {}
  uint8_t CommandId() const { return m_bCommandId; }

 protected:
  uint8_t m_bCommandId;
  uint8_t m_bArgCount;
};

inline constexpr uint8_t kLongArgument = 0x80;

class CSyncRequest : public CSyncCommand {
 public:
  virtual ~CSyncRequest();
  // Allocates and fills the packet: 0, SR_NO_MEMORY, or SR_BAD_PARAM for data
  // whose length does not fit its argument's length field. Requests built at
  // construction return the status kept then.
  virtual int32_t Build();

  const uint8_t* Packet() const { return m_pPacket; }
  uint32_t PacketLength() const { return m_ulPacketLength; }

  CSyncRequest(const CSyncRequest&) = delete;
  CSyncRequest& operator=(const CSyncRequest&) = delete;

 protected:
  // argumentId 0: a request without argument.
  CSyncRequest(uint8_t commandId, uint8_t argumentId);

  // The argument's length field (64 bits, so that no sum of sizes wraps
  // before it is checked against the field's width).
  virtual uint64_t ArgumentLength() const { return 0; }
  // Bytes that follow the argument head; more than the length field only
  // where a request ends in extra bytes.
  virtual uint64_t ArgumentBytes() const { return ArgumentLength(); }
  // Writes the argument data into the zeroed packet.
  virtual void WriteArgument(PacketWriter& out) const { (void)out; }

  // For the requests built at construction: call last in the constructor.
  void BuildAtConstruction();

 private:
  int32_t BuildPacket();

  uint8_t* m_pPacket = nullptr;
  uint32_t m_ulPacketLength = 0;
  uint8_t m_bArgumentId;
  bool m_bBuiltEarly = false;
  int32_t m_lStatus = 0;
};

}  // namespace dbrelay
