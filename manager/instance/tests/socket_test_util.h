// Helpers for the command socket tests: requests built byte by byte, a raw
// client that reports what came back, and loop running with a deadline.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/msgloop/message_loop.h"

namespace instance_test {

using Bytes = std::vector<uint8_t>;

// {0xBEC5, wParam, lParam} as three 32-bit little-endian values.
inline Bytes Request(uint8_t wParamLow, uint8_t wParamHigh = 0, uint8_t lParamLow = 0,
                     uint8_t lParamNext = 0) {
  return Bytes{0xC5, 0xBE, 0x00,      0x00,       wParamLow, wParamHigh,
               0x00, 0x00, lParamLow, lParamNext, 0x00,      0x00};
}

inline int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Exchanged {
  bool connected = false;
  std::optional<Bytes> answer;  // null: closed without an answer
};

// Sends bytes as one packet (none: only ends its side) and waits up to timeoutMs for the answer.
inline Exchanged Exchange(const std::string& path, const Bytes& bytes, int timeoutMs = 5000) {
  Exchanged result;
  int fd = Connect(path);
  if (fd < 0) return result;
  result.connected = true;
  if (bytes.empty()) {
    shutdown(fd, SHUT_WR);  // goes without a word
  } else {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) == 1) {
    uint8_t buffer[64];
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) result.answer = Bytes(buffer, buffer + n);
  }
  close(fd);
  return result;
}

// Runs the loop until done() or timeoutMs passes; returns done().
inline bool RunUntil(platform::MessageLoop& loop, const std::function<bool()>& done,
                     int timeoutMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done() && std::chrono::steady_clock::now() < end) loop.RunOnce(20);
  return done();
}

}  // namespace instance_test
