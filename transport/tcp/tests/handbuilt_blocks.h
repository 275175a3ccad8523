// Blocks of the network link built by hand, byte by byte, from the wire
// tables: the 6-byte header (kind, id, big-endian length) and the handshake
// messages (8-byte head, argument 0x20 with its 6-byte header).
#pragma once

#include <netinet/in.h>

#include "net_test_support.h"

namespace nettest {

// Wakeup from a client in a direct cradle: data block, id 0xFF, 22 bytes;
// command 0x90, one argument; argument 0x20 of 8 bytes: version 1, flag 0x80.
inline const Bytes kCradleWakeup = {0x01, 0xFF, 0x00, 0x00, 0x00, 0x16,              //
                                    0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                    0x00, 0x20, 0x00, 0x00, 0x00, 0x08,              //
                                    0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00};

inline Bytes PlainWakeup() {
  Bytes b = kCradleWakeup;
  b[24] = 0x00;
  return b;
}

// The listener's preferences: block size, A and B little-endian, side address
// at offset 16 and port at 20 of the argument.
inline Bytes ListenerPreferences(uint8_t id, const sockaddr_in& side) {
  return Concat({{0x01, id, 0x00, 0x00, 0x00, 0x32},
                 {0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 {0x00, 0x20, 0x00, 0x00, 0x00, 0x24},
                 {0xFF, 0xFF, 0xFF, 0xFF, 0x3C, 0x00, 0x3C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
                 AddressBytes(side),
                 Bytes(14, 0)});
}

// The client's answer: block size, A, B, 0, 1 big-endian, then its side address.
inline Bytes ClientPreferencesReply(uint8_t id, const sockaddr_in& side) {
  return Concat({{0x01, id, 0x00, 0x00, 0x00, 0x32},
                 {0x92, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 {0x00, 0x20, 0x00, 0x00, 0x00, 0x24},
                 {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3C, 0x00, 0x3C, 0, 0, 0, 0, 0, 0, 0, 1},
                 AddressBytes(side),
                 Bytes(14, 0)});
}

// The listener's complete message: 52 bytes, argument of 32.
inline Bytes ListenerComplete(uint8_t id, Bytes sizeAndValues = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3C,
                                                                 0x00, 0x3C}) {
  return Concat({{0x01, id, 0x00, 0x00, 0x00, 0x2E},
                 {0x13, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 {0x00, 0x20, 0x00, 0x00, 0x00, 0x20},
                 sizeAndValues,
                 {0, 0, 0, 0, 0, 0, 0, 1},
                 Bytes(16, 0)});
}

// The listener's abort message: 26 bytes, argument 01 00 then four zeros.
inline Bytes ListenerAbort(uint8_t id) {
  return {0x01, id,   0x00, 0x00, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// A plain reply: 14 bytes, the head alone.
inline Bytes PlainReply(uint8_t id, uint8_t command, uint8_t error) {
  return {0x01, id, 0x00, 0x00, 0x00, 0x08, command, 0x00, 0x00, error, 0x00, 0x00, 0x00, 0x00};
}

inline const Bytes kAlive = {0xFA, 0xCE, 0x02, 0xFF};

// A UDP socket on the loopback address, standing for a peer's side socket.
inline Fd LoopbackUdp(sockaddr_in* bound) {
  Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = Address(Loopback(), 0);
  bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof *bound;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(bound), &size);
  return fd;
}

inline Bytes ReadDatagram(int fd, int ms = kPatienceMs) {
  Bytes d(64);
  if (!Readable(fd, ms)) return {};
  ssize_t n = recv(fd, d.data(), d.size(), 0);
  d.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return d;
}

}  // namespace nettest
