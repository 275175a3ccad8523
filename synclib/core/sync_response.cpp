/*
 * Keeps a reply buffer lent by the transport and locates data inside it. TakeReplyBuffer stores
 * the buffer, Expect reads the header, and FindArgument walks the arguments from the start on each
 * call. What they hand out points into that buffer, so it must not be used after the buffer is
 * returned or replaced.
 */
#include "synclib/core/sync_response.h"

#include "synclib/sync_result.h"
#include "transport/linkserv.h"

namespace dbrelay {

CSyncResponse::~CSyncResponse() {
  ReturnReplyBuffer();
}

int32_t CSyncResponse::Parse() {
  return ParseReplyHeader();
}

void CSyncResponse::TakeReplyBuffer(void* buffer, uint32_t length) {
  ReturnReplyBuffer();
  m_pReply = static_cast<uint8_t*>(buffer);
  m_ulReceived = buffer != nullptr ? length : 0;
}

void CSyncResponse::ReturnReplyBuffer() {
  if (m_pReply != nullptr) TransReturnRcvBuf(m_pReply);
  m_pReply = nullptr;
  m_ulReceived = 0;
}

int32_t CSyncResponse::ParseReplyHeader() {
  m_wError = 0;
  if (m_pReply == nullptr || m_ulReceived == 0) return SR_ARG_MISSING;
  const bool hasError = (m_pReply[0] & 0x80) != 0;
  if (m_ulReceived < (hasError ? 4u : 2u)) return SR_ARG_MISSING;
  m_bCommandId = m_pReply[0];
  m_bArgCount = m_pReply[1];
  if (hasError) m_wError = ReadBe16(m_pReply + 2);
  return 0;
}

bool CSyncResponse::FindArgument(uint8_t id, ByteView* found) const {
  if (m_pReply == nullptr || m_ulReceived == 0) return false;
  // In 64 bits, offset plus a claimed length cannot wrap past the checks.
  const uint64_t received = m_ulReceived;
  uint64_t offset = (m_pReply[0] & 0x80) != 0 ? 4 : 2;
  if (received < offset) return false;
  const uint8_t count = m_pReply[1];
  for (int i = 0; i < count; ++i) {
    if (offset + 2 > received) return false;
    const uint8_t head = m_pReply[offset];
    uint64_t length;
    uint64_t dataAt;
    if ((head & 0x80) != 0) {
      if (offset + 4 > received) return false;
      length = ReadBe16(m_pReply + offset + 2);
      dataAt = offset + 4;
    } else {
      length = m_pReply[offset + 1];
      dataAt = offset + 2;
    }
    // Masking bit 7 lets id 0x20 match both a short head 0x20 and a long head 0xA0.
    if ((head & 0x7F) == id) {
      if (dataAt + length > received) return false;
      *found = ByteView{m_pReply + dataAt, static_cast<uint32_t>(length)};
      return true;
    }
    offset = dataAt + length;
    // A short argument at offset 4 with length 3 ends at 9, so the next head is at 10.
    if ((offset & 1) != 0) ++offset;
  }
  return false;
}

bool CSyncResponse::Expect(uint8_t id, uint32_t fixed, ArgumentReader* in, int32_t* result) {
  *result = ParseReplyHeader();
  // A handheld error returns false with *result still 0.
  if (*result != 0 || m_wError != 0) return false;
  ByteView arg;
  if (!FindArgument(id, &arg) || arg.size < fixed) {
    *result = SR_ARG_MISSING;
    return false;
  }
  *in = ArgumentReader(arg.data, arg.size);
  return true;
}

}  // namespace dbrelay
