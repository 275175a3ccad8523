/*
 * Turns a request object into one contiguous packet. Build either assembles it on demand or
 * reports the status kept from construction. Both routes use BuildPacket, which asks the derived
 * class for its sizes, allocates, then has WriteArgument fill the data.
 */
#include "synclib/core/sync_request.h"

#include <cstring>

#include "synclib/core/request_buffer.h"
#include "synclib/sync_result.h"

namespace dbrelay {

CSyncRequest::CSyncRequest(uint8_t commandId, uint8_t argumentId)
    : CSyncCommand(commandId, argumentId != 0 ? 1 : 0), m_bArgumentId(argumentId) {}

CSyncRequest::~CSyncRequest() {
  ReleaseRequestBuffer(m_pPacket);
}

int32_t CSyncRequest::Build() {
  return m_bBuiltEarly ? m_lStatus : BuildPacket();
}

// Virtual calls made during construction reach only the class whose constructor is running, so its
// overrides and fields must be ready by then.
void CSyncRequest::BuildAtConstruction() {
  m_bBuiltEarly = true;
  m_lStatus = SR_NO_MEMORY;
  m_lStatus = BuildPacket();
}

int32_t CSyncRequest::BuildPacket() {
  // Dropping the old packet first means a failed rebuild leaves null and length 0.
  ReleaseRequestBuffer(m_pPacket);
  m_pPacket = nullptr;
  m_ulPacketLength = 0;

  const bool isLong = (m_bArgumentId & kLongArgument) != 0;
  uint64_t fieldLength = 0;
  uint32_t length = 2;
  if (m_bArgumentId != 0) {
    fieldLength = ArgumentLength();
    // A length that does not fit its field would wrap and corrupt the packet.
    if (fieldLength > (isLong ? 0xFFFFu : 0xFFu)) return SR_BAD_PARAM;
    uint64_t bytes = ArgumentBytes();
    // One extra byte is tolerated: a length field of 5 permits 6 bytes.
    if (bytes > fieldLength + 1) return SR_BAD_PARAM;
    length += (isLong ? 4 : 2) + static_cast<uint32_t>(bytes);
  }
  auto* packet = static_cast<uint8_t*>(AllocRequestBuffer(length));
  if (packet == nullptr) return SR_NO_MEMORY;
  std::memset(packet, 0, length);
  packet[0] = m_bCommandId;
  packet[1] = m_bArgCount;
  if (m_bArgumentId != 0) {
    packet[2] = m_bArgumentId;
    uint8_t* data;
    if (isLong) {
      PutBe16(packet + 4, static_cast<uint16_t>(fieldLength));
      data = packet + 6;
    } else {
      packet[3] = static_cast<uint8_t>(fieldLength);
      data = packet + 4;
    }
    PacketWriter out(data);
    WriteArgument(out);
  }
  m_pPacket = packet;
  m_ulPacketLength = length;
  return 0;
}

}  // namespace dbrelay
