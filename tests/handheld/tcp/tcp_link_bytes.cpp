/*
 * Encodes and decodes the bytes of the simulated handheld's link without touching a socket or
 * keeping state. A block has a 6-byte header before its data; a handshake message has an 8-byte
 * head before its arguments. Numbers are big-endian, except the side address and port, which
 * arrive in network order and are copied as they are.
 */
#include "tests/handheld/tcp/tcp_link_bytes.h"

#include <cstring>

namespace handheld::tcplink {
namespace {

void Be(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

Bytes HeaderBytes(uint8_t kind, uint8_t id, uint32_t length) {
  Bytes out{kind, id};
  Be(out, length, 4);
  return out;
}

Header ParseHeader(const uint8_t* six) {
  return Header{six[0], six[1], Be32(six + 2)};
}

Bytes DataBlock(uint8_t id, const Bytes& data) {
  Bytes out = HeaderBytes(kKindData, id, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Message(uint8_t command, uint16_t error, const Bytes& arg) {
  Bytes out{command, 1};
  Be(out, error, 2);
  Be(out, 0, 4);
  Be(out, 0x20, 2);
  Be(out, arg.size(), 4);
  out.insert(out.end(), arg.begin(), arg.end());
  // The length written above leaves the pad byte out: a 3-byte arg announces 3 and takes 4.
  if (arg.size() % 2) out.push_back(0);
  return out;
}

Bytes PlainReply(uint8_t command, uint16_t error) {
  Bytes out{command, 0};
  Be(out, error, 2);
  Be(out, 0, 4);
  return out;
}

std::optional<ParsedMessage> ParseMessage(const Bytes& data) {
  if (data.size() < 8) return std::nullopt;
  ParsedMessage m{data[0], static_cast<uint16_t>(data[2] << 8 | data[3]), std::nullopt};
  size_t at = 8;
  for (int i = 0; i < data[1] && data.size() - at >= 6; ++i) {
    uint16_t id = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
    uint32_t length = Be32(&data[at + 2]);
    at += 6;
    if (length > data.size() - at) break;
    if (id == 0x20) {
      m.arg = Bytes(data.begin() + at, data.begin() + at + length);
      break;
    }
    at += length + length % 2;
    // An odd last argument may lack its pad byte: in 17 bytes, a length of 3 moves at from 14 to
    // 18, and 17 - 18 in the loop's test would wrap to a huge size_t.
    if (at > data.size()) break;
  }
  return m;
}

Bytes WakeupArg(uint32_t version, bool cradle) {
  Bytes out;
  Be(out, version, 4);
  out.push_back(cradle ? 0x80 : 0x00);
  Be(out, 0, 3);
  return out;
}

Bytes PreferencesReply(uint32_t sideAddrNet, uint16_t sidePortNet) {
  Bytes out;
  Be(out, 0xFFFFFFFF, 4);
  Be(out, 60, 2);
  Be(out, 60, 2);
  Be(out, 0, 4);
  Be(out, 1, 4);
  // The fields above fill bytes 0 to 15; the address follows at 16.
  out.resize(36, 0);
  std::memcpy(&out[16], &sideAddrNet, 4);
  std::memcpy(&out[20], &sidePortNet, 2);
  return out;
}

Bytes Alive() {
  return Bytes{0xFA, 0xCE, 0x02, 0xFF};
}

}  // namespace handheld::tcplink
