/*
 * Turns the link's messages into bytes and back, without touching a socket or keeping state. An
 * argument builder makes the payload, EncodeHandshake puts the head and argument header before it,
 * and the caller sends the result as the data of a block. On the way in, DecodeHandshake checks
 * each length against the block and returns a view into the caller's buffer, which must outlive
 * that view.
 */
#include "transport/tcp/tcp_wire.h"

#include <cstring>

namespace linkserv::tcp {
namespace {

// Network-order values are already in wire order in memory.
void PutNetAddress(uint8_t* p, uint32_t addrNet, uint16_t portNet) {
  std::memcpy(p + kSideAddressOffset, &addrNet, 4);
  std::memcpy(p + kSidePortOffset, &portNet, 2);
}

}  // namespace

// Kind 1, id 0x33 and 5000 data bytes become 01 33 00 00 13 88.
void EncodeBlockHeader(const BlockHeader& header, uint8_t out[kBlockHeaderSize]) {
  out[0] = header.kind;
  out[1] = header.transId;
  PutBe32(out + 2, header.length);
}

BlockHeader DecodeBlockHeader(const uint8_t in[kBlockHeaderSize]) {
  return BlockHeader{in[0], in[1], ReadBe32(in + 2)};
}

bool DecodeHandshake(const uint8_t* data, size_t length, HandshakeView* out) {
  *out = HandshakeView{};
  if (data == nullptr || length == 0) return false;
  out->command = data[0];
  if (length >= 4) {
    out->hasError = true;
    out->error = ReadBe16(data + 2);
  }
  // With 4 to 7 bytes the error is known but there are no arguments, and the result is still true.
  // Callers must test hasError and hasArg themselves.
  if (length < kHandshakeHeadSize) return true;
  out->argCount = data[1];
  size_t at = kHandshakeHeadSize;
  // at never exceeds length at the top of the loop, so length - at can't wrap. The first argument
  // 0x20 ends the search.
  for (unsigned i = 0; i < out->argCount; ++i) {
    if (length - at < kArgHeaderSize) break;
    uint16_t id = ReadBe16(data + at);
    uint32_t argLength = ReadBe32(data + at + 2);
    at += kArgHeaderSize;
    if (argLength > length - at) break;  // claims more than the block holds
    if (id == kArgId) {
      out->hasArg = true;
      out->arg = data + at;
      out->argLength = argLength;
      break;
    }
    // Arguments are padded to even size: one of 3 bytes advances by 4. If the pad byte is cut off,
    // at lands one past the end and the next check stops the walk.
    at += argLength + (argLength & 1);
    if (at > length) break;
  }
  return true;
}

// A 36-byte argument makes 8 + 6 + 36 = 50 bytes. An odd one gets a zero pad byte that the length
// field doesn't count.
Bytes EncodeHandshake(uint8_t command, uint16_t error, const Bytes& arg) {
  uint32_t padded = static_cast<uint32_t>(arg.size() + (arg.size() & 1));
  Bytes out(kHandshakeHeadSize + kArgHeaderSize + padded, 0);
  out[0] = command;
  out[1] = 1;
  PutBe16(out.data() + 2, error);
  PutBe16(out.data() + 8, kArgId);
  PutBe32(out.data() + 10, static_cast<uint32_t>(arg.size()));
  std::memcpy(out.data() + 14, arg.data(), arg.size());
  return out;
}

Bytes EncodePlainReply(uint8_t command, uint16_t error) {
  Bytes out(kHandshakeHeadSize, 0);
  out[0] = command;
  PutBe16(out.data() + 2, error);
  return out;
}

Bytes WakeupArg(uint32_t version, bool directCradle) {
  Bytes out(kWakeupArgSize, 0);
  PutBe32(out.data(), version);
  out[4] = directCradle ? kWakeupFlagCradle : 0;
  return out;
}

Bytes AbortArg() {
  Bytes out(kAbortArgSize, 0);
  PutLe16(out.data(), 1);
  return out;
}

// Unlike the other two builders that carry these values, this one writes them little-endian: 60
// becomes 3C 00.
Bytes PreferencesArg(uint32_t blockSize, uint16_t valueA, uint16_t valueB, uint32_t sideAddr,
                     uint16_t sidePort) {
  Bytes out(kPreferencesArgSize, 0);
  PutLe32(out.data(), blockSize);
  PutLe16(out.data() + 4, valueA);
  PutLe16(out.data() + 6, valueB);
  PutNetAddress(out.data(), sideAddr, sidePort);
  return out;
}

Bytes PreferencesReplyArg(uint32_t sideAddr, uint16_t sidePort) {
  Bytes out(kPreferencesArgSize, 0);
  PutBe32(out.data(), 0xFFFFFFFF);
  PutBe16(out.data() + 4, 60);
  PutBe16(out.data() + 6, 60);
  PutBe32(out.data() + 12, 1);
  PutNetAddress(out.data(), sideAddr, sidePort);
  return out;
}

Bytes CompleteArg(uint32_t blockSize, uint16_t valueA, uint16_t valueB) {
  Bytes out(kCompleteArgSize, 0);
  PutBe32(out.data(), blockSize);
  PutBe16(out.data() + 4, valueA);
  PutBe16(out.data() + 6, valueB);
  PutBe32(out.data() + 12, 1);
  return out;
}

void EncodeAlive(uint8_t out[kAliveSize]) {
  out[0] = 0xFA;
  out[1] = 0xCE;
  out[2] = 0x02;
  out[3] = 0xFF;
}

bool IsAliveDatagram(const uint8_t* data, size_t length) {
  // The length is tested first, so short data is never read. The high half of the third byte and
  // the whole fourth are ignored: 0x12 passes, 0x13 doesn't.
  return length == kAliveSize && data[0] == 0xFA && data[1] == 0xCE && (data[2] & 0x0F) == 2;
}

}  // namespace linkserv::tcp
