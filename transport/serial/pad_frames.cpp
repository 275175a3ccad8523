// The frame layer: a signature, a header with its sum, the body and a CRC.
#include <cstdarg>
#include <cstring>

#include "platform/text/format.h"
#include "shared/byte_order.h"
#include "suite/tdlog/tdlog.h"
#include "transport/linkserv.h"
#include "transport/serial/busy_scope.h"
#include "transport/serial/transport_pad.h"

namespace {
// A receiver finds the start of a frame by looking for these three bytes in this order.
constexpr uint8_t kSignature[3] = {0xBE, 0xEF, 0xED};
constexpr uint8_t kLinkId = 3;
constexpr uint8_t kFrameData = 2;
// Header bytes: signature 0 to 2, link id 3 and 4, frame type 5, body length 6 and 7 with the high
// byte first, transaction id 8, sum 9.
constexpr uint32_t kHeaderSize = 10;
constexpr uint32_t kFragmentHeaderSize = 4;
}  // namespace

uint64_t CTransportPAD::Now() {
  return m_clock->NowMs();
}

void CTransportPAD::Sleep(uint32_t ms) {
  m_clock->SleepMs(ms);
}

// The text is formatted first and handed on as a "%s" argument, so a percent sign in it is not
// read as a format again. A mask of ~0u is logged at every debug level.
void CTransportPAD::Log(uint32_t mask, const char* format, ...) {
  if (mask != ~0u && (GetDebugLevel() & mask) == 0) return;
  va_list args;
  va_start(args, format);
  std::string text = platform::FormatPrintfV(format, args);
  va_end(args);
  LogAddFormattedEntry(kLogPlain, 0, "%s", text.c_str());
}

int32_t CTransportPAD::WriteFrame(uint8_t transId, const uint8_t* body, uint32_t bodyLength) {
  if (!HasState(kConnected | kExchange)) return TRANS_ERR_LINK;
  if (bodyLength > kMaxFrameBody || !m_port) return TRANS_ERR_LINK;
  BusyScope busy(*this);
  uint8_t* f = m_sendFrame.data();
  std::memcpy(f, kSignature, 3);
  f[3] = kLinkId;
  f[4] = kLinkId;
  f[5] = kFrameData;
  PutBe16(f + 6, static_cast<uint16_t>(bodyLength));
  f[8] = transId;
  f[9] = Sum8(0, f, 9);
  // A body already built in place needs no copy. The header is written by now, so a source inside
  // m_sendFrame must not overlap its first ten bytes.
  if (body != f + kHeaderSize) std::memmove(f + kHeaderSize, body, bodyLength);
  // The CRC covers signature, header and body. A keep-alive has a 4-byte body, so its CRC goes to
  // offset 14 and 16 bytes are written.
  uint16_t crc = Crc16(f, kHeaderSize + bodyLength, 0);
  PutBe16(f + kHeaderSize + bodyLength, crc);
  uint32_t total = bodyLength + kFrameOverhead;
  uint32_t written = 0;
  int32_t r = m_port->Write(f, total, &written);
  if (r == PORT_OK) {
    m_lTotalBytesSent += static_cast<int32_t>(total);
  } else if (r == PORT_TIMEOUT) {
    ClearState(kConnected);
    return TRANS_ERR_LINK;
  }
  // Any other port failure counts as sent: the missing acknowledgement resends it.
  return TRANS_OK;
}

// The limit runs from one start time, so rejected frames do not extend it. It is checked only
// between signatures: a frame already begun may run past it, bounded by the port's own time-outs.
int32_t CTransportPAD::ReadFrame(uint32_t scanLimitMs) {
  if (!HasState(kConnected | kExchange)) return TRANS_ERR_LINK;
  if (!m_port) return TRANS_ERR_LINK;
  BusyScope busy(*this);
  const uint64_t start = Now();
  uint8_t* f = m_recvFrame.data();
  int matched = 0;  // signature bytes seen
  for (;;) {
    if (matched == 0 && Now() - start >= scanLimitMs) {
      ++m_lErrTimeouts;
      Log(kDebugErrorCounters, "Signature scan Timeout, m_lErrTimeouts = %d", m_lErrTimeouts);
      return TRANS_ERR_TIMEOUT;
    }
    uint8_t byte = 0;
    if (m_port->ReadByte(&byte) != PORT_OK) {
      matched = 0;
      DrainMessageQueue();
      continue;
    }
    // A repeated first byte restarts the match, so BE BE EF ED still yields a frame.
    if (byte == kSignature[0]) {
      matched = 1;
      continue;
    }
    if (byte == kSignature[matched] && matched > 0) {
      if (++matched < 3) continue;
    } else {
      matched = 0;
      DrainMessageQueue();
      continue;
    }
    matched = 0;

    std::memcpy(f, kSignature, 3);
    uint32_t got = 0;
    if (m_port->Read(f + 3, kHeaderSize - 3, &got) != PORT_OK) continue;
    m_lTotalBytesRecvd += static_cast<int32_t>(kHeaderSize);
    bool good = Sum8(0, f, 9) == f[9];
    uint32_t bodyLength = ReadBe16(f + 6);
    if (good) {
      // The length is used only once the header sum holds. After a bad sum the scan goes on right
      // behind the ten header bytes.
      if (bodyLength > kMaxFrameBody) continue;
      if (m_port->Read(f + kHeaderSize, bodyLength + 2, &got) != PORT_OK) continue;
      m_lTotalBytesRecvd += static_cast<int32_t>(bodyLength + 2);
      uint16_t crc = ReadBe16(f + kHeaderSize + bodyLength);
      good = Crc16(f, kHeaderSize + bodyLength, 0) == crc;
      // An intact frame of another type is skipped without counting as a CRC error.
      if (good && f[5] != kFrameData) continue;
      // A body without a whole fragment header cannot be taken apart.
      if (good && bodyLength < kFragmentHeaderSize) good = false;
    }
    if (!good) {
      ++m_lErrCRC;
      Log(kDebugErrorCounters, "m_lErrCRC = %d", m_lErrCRC);
      continue;
    }
    m_ulRecvBodyLength = bodyLength;
    // The length check above guarantees that this byte belongs to the body and not to the CRC.
    if (f[kHeaderSize] == FRAG_ABORT) {
      ClearState(kConnected);
      return TRANS_ERR_LINK;
    }
    return TRANS_OK;
  }
}

int32_t CTransportPAD::SendControl(uint8_t type, uint8_t transId, uint8_t flags, uint16_t size) {
  uint8_t body[4] = {type, flags, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  return WriteFrame(transId, body, sizeof body);
}

// Reuses the last transaction id without advancing it.
int32_t CTransportPAD::SendKeepAlive() {
  return SendControl(FRAG_KEEPALIVE, m_bLastTransId, 0, 0);
}
