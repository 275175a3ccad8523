// The fragment layer: blocks cut into acknowledged fragments of at most 1024
// data bytes, and put together again on receipt.
#include <algorithm>
#include <cstring>

#include "shared/byte_order.h"
#include "transport/linkserv.h"
#include "transport/serial/busy_scope.h"
#include "transport/serial/transport_pad.h"

namespace {
// Three signature bytes, destination, source, type, two length bytes, the id at index 8 and the
// header sum.
constexpr uint32_t kHeaderSize = 10;
constexpr uint32_t kFragmentHeaderSize = 4;

uint16_t SizeField(const uint8_t* fragment) {
  return ReadBe16(fragment + 2);
}
}  // namespace

// Sends one fragment and repeats it until it is acknowledged or the tries run out. The busy
// counter stays raised meanwhile, which keeps the timer's keep-alive off the line.
int32_t CTransportPAD::SendFragment(uint8_t type, uint8_t flags, uint16_t size, const uint8_t* data,
                                    uint32_t dataLength, uint8_t transId) {
  BusyScope busy(*this);
  dataLength = std::min(dataLength, kMaxFragmentData);
  uint8_t* body = m_sendFragment.data();
  body[0] = type;
  body[1] = flags;
  PutBe16(body + 2, size);
  if (dataLength > 0) std::memcpy(body + kFragmentHeaderSize, data, dataLength);
  const uint32_t bodyLength = kFragmentHeaderSize + dataLength;

  int32_t sends = 0;
  bool acknowledged = false;
  int32_t result = TRANS_OK;
  uint64_t lastSend = 0;
  // The last send gets only the one read that follows it.
  while (sends < m_nRetries) {
    if (sends == 0 || Now() - lastSend >= m_ulResendIntervalMs) {
      if (sends > 0) {
        ++m_lErrRetriesSent;
        Log(kDebugErrorCounters, "m_lErrRetriesSent = %d", m_lErrRetriesSent);
      }
      ++sends;
      if (WriteFrame(transId, body, bodyLength) == TRANS_ERR_LINK) return TRANS_ERR_LINK;
      // Tested straight after the write: with a threshold of 3, the third send returns without
      // waiting for its acknowledgement.
      if (sends >= m_thresholds.sendErrorThreshold && RenegotiationCondition())
        return TRANS_ERR_RENEGOTIATE;
      lastSend = Now();
    }
    DrainMessageQueue();
    int32_t r = ReadFrame(m_timings.scanLimitMs);
    if (r == TRANS_ERR_LINK) return TRANS_ERR_LINK;
    if (r != TRANS_OK) continue;
    const uint8_t* frame = m_recvFrame.data();
    const uint8_t* fragment = frame + kHeaderSize;
    if (frame[8] == transId) {
      // All fragments of a block share one id, so the echoed size field tells which of them is
      // acknowledged.
      if (fragment[0] == FRAG_ACK && SizeField(fragment) == size) {
        acknowledged = true;
        if (fragment[1] & FRAG_FLAG_NO_MEMORY) result = TRANS_ERR_PEER_ABORT;
        break;
      }
      // Data under the same id means the reply has begun, so the request arrived and only its
      // acknowledgement was lost. The data is not acknowledged here, which leaves it to be sent
      // again for ReceiveBlock.
      if (fragment[0] == FRAG_DATA) {
        ++m_lErrNoAck;
        Log(kDebugErrorCounters, "m_lErrNoAck = %d", m_lErrNoAck);
        acknowledged = true;
        break;
      }
      // The handheld is alive but not ready, so the resend interval starts anew.
      if (fragment[0] == FRAG_KEEPALIVE) lastSend = Now();
    } else {
      ++m_lErrRetriesRecvd;
      Log(kDebugErrorCounters, "Mismatching TransID - Expected  %d, Recvd %d", transId, frame[8]);
      Log(kDebugErrorCounters, "m_lErrRetriesRecvd = %d", m_lErrRetriesRecvd);
    }
  }
  if (acknowledged) return result;
  // The end of a request may have been taken although its acknowledgement
  // was lost: the reply tells.
  if (flags & FRAG_FLAG_LAST) return TRANS_OK;
  ClearState(kConnected);
  return TRANS_ERR_LINK;
}

// The first fragment's size field holds the block length, the later ones their offset. A block of
// 2500 bytes goes out as 1024, 1024 and 452 bytes with size fields 2500, 1024 and 2048. The length
// must fit 16 bits.
int32_t CTransportPAD::SendBlock(const void* data, uint32_t length, uint8_t transId) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t offset = 0; offset < length; offset += kMaxFragmentData) {
    uint32_t n = std::min(kMaxFragmentData, length - offset);
    uint8_t flags = 0;
    if (offset == 0) flags |= FRAG_FLAG_FIRST;
    if (offset + n == length) flags |= FRAG_FLAG_LAST;
    uint16_t size = static_cast<uint16_t>(offset == 0 ? length : offset);
    int32_t r = SendFragment(FRAG_DATA, flags, size, bytes + offset, n, transId);
    if (r != TRANS_OK) return r;
  }
  return TRANS_OK;
}

int32_t CTransportPAD::ReceiveFragment(uint32_t* dataLength, uint8_t* transId) {
  BusyScope busy(*this);
  uint64_t start = Now();
  uint64_t lastKeepAlive = start;
  const bool polling = HasState(kPolling);
  for (;;) {
    int32_t r = ReadFrame(m_timings.scanLimitMs);
    if (r == TRANS_OK) {
      const uint8_t* frame = m_recvFrame.data();
      const uint8_t* fragment = frame + kHeaderSize;
      if (fragment[0] == FRAG_DATA) {
        *transId = frame[8];
        std::memcpy(m_recvFragment.data(), fragment, m_ulRecvBodyLength);
        *dataLength = m_ulRecvBodyLength - kFragmentHeaderSize;
        // Acknowledged before the caller looks for repeats, so a fragment sent twice is answered
        // twice and the handheld can move on.
        SendControl(FRAG_ACK, frame[8], fragment[1], SizeField(fragment));
        return TRANS_OK;
      }
      if (fragment[0] == FRAG_KEEPALIVE) start = Now();
    } else if (polling || r == TRANS_ERR_LINK) {
      break;
    }
    DrainMessageQueue();
    uint64_t waited = Now() - start;
    // Silence alone does not lead here: a CRC error must have been counted since the last
    // clearing. The link stays marked connected, as it is to be renegotiated and not dropped.
    if (waited >= static_cast<uint64_t>(m_thresholds.recvErrorThreshold) * m_timings.secondMs &&
        m_lErrCRC != 0 && RenegotiationCondition())
      return TRANS_ERR_RENEGOTIATE;
    if (waited >= m_ulCurReceiveWaitMs) break;
    // The timer's tick does nothing while the busy counter is raised, so the wait sends its own
    // keep-alives.
    if (!polling && Now() - lastKeepAlive >= m_timings.receiveKeepAliveMs) {
      lastKeepAlive = Now();
      if (SendKeepAlive() == TRANS_ERR_LINK) break;
    }
  }
  ClearState(kConnected);
  return TRANS_ERR_LINK;
}

// On entry transId is the id to wait for, or 0 for any; on success it is the id taken.
int32_t CTransportPAD::ReceiveBlock(void** data, uint32_t* length, uint8_t* transId) {
  BusyScope busy(*this);
  *data = nullptr;
  *length = 0;
  int32_t override = SetRecvTOutOverride(0);
  uint32_t overrideMs = override > 0 ? static_cast<uint32_t>(override) * m_timings.secondMs : 0;
  // An override can only lengthen the wait: with secondMs at 1000 and a base of 30000, 45 gives
  // 45000 and 10 changes nothing.
  m_ulCurReceiveWaitMs = std::max(overrideMs, m_ulBaseReceiveWaitMs);

  uint8_t expected = *transId;
  bool taken = false;
  uint8_t* buffer = nullptr;
  uint32_t blockLength = 0, nextOffset = 0, received = 0;
  for (;;) {
    uint32_t dataLength = 0;
    uint8_t id = 0;
    int32_t r = ReceiveFragment(&dataLength, &id);
    if (r != TRANS_OK) {
      TransReturnRcvBuf(buffer);
      return r;
    }
    if (id != expected && (taken || expected != 0)) continue;
    const uint8_t* fragment = m_recvFragment.data();
    const uint8_t flags = fragment[1];
    const uint16_t size = SizeField(fragment);
    if (taken) {
      // A repeat of what is already stored: ReceiveFragment has acknowledged it again, so it is
      // just skipped.
      if ((flags & FRAG_FLAG_FIRST) || size < nextOffset) {
        ++m_lErrRetriesRecvd;
        Log(kDebugErrorCounters, "Multibyte resp. - retransmitted pkt, m_lErrRetriesRecvd = %d",
            m_lErrRetriesRecvd);
        continue;
      }
      // An offset past the expected one means a fragment is missing, and the partial block is
      // given up.
      if (size > nextOffset) {
        TransReturnRcvBuf(buffer);
        return TRANS_ERR_SEQUENCE;
      }
    } else {
      // A later fragment before any first one is the tail of an older block.
      if (!(flags & FRAG_FLAG_FIRST)) continue;
      taken = true;
      blockLength = size;
      expected = id;
      buffer = static_cast<uint8_t*>(AllocReceiveBuffer(blockLength));
    }
    uint32_t n = std::min(dataLength, kMaxFragmentData);
    // Clips to the room left: in a block of 1500 with 1024 stored, a fragment of 1024 adds 476.
    // The inner minimum keeps the unsigned subtraction from wrapping.
    n = std::min(n, blockLength - std::min(blockLength, nextOffset));
    // Without a buffer the fragments are still counted and acknowledged to the end, so the
    // handheld can finish sending before TRANS_ERR_NO_BUFFER is returned.
    if (buffer != nullptr && n > 0) std::memcpy(buffer + nextOffset, fragment + 4, n);
    nextOffset += n;
    received += n;
    if ((flags & FRAG_FLAG_LAST) || received >= blockLength) break;
  }
  if (buffer == nullptr) return TRANS_ERR_NO_BUFFER;
  *data = buffer;
  *length = received;
  *transId = expected;
  return TRANS_OK;
}
