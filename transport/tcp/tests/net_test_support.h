// Helpers of the network transport's tests: raw loopback sockets built by
// hand, short deadlines, a message pump with a generous limit, and a host
// lookup that knows only what the test tells it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "transport/tcp/host_lookup.h"
#include "transport/tcp/net_timings.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline constexpr int kPatienceMs = 20000;  // "should happen" waits

inline uint32_t Loopback() {
  return htonl(INADDR_LOOPBACK);
}

// A protocol second lasts msPerSecond milliseconds while this lives; the
// timings before it (an enclosing one, or the defaults) come back after it.
class ScopedTimings {
 public:
  explicit ScopedTimings(uint32_t msPerSecond) {
    timings_.msPerSecond = msPerSecond;
    previous_ = linkserv::net::SetTimingsForTest(&timings_);
  }
  ~ScopedTimings() { linkserv::net::SetTimingsForTest(previous_); }
  ScopedTimings(const ScopedTimings&) = delete;
  ScopedTimings& operator=(const ScopedTimings&) = delete;

 private:
  linkserv::net::NetTimings timings_;
  const linkserv::net::NetTimings* previous_ = nullptr;
};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

inline sockaddr_in Address(uint32_t addrNet, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = addrNet;
  a.sin_port = htons(port);
  return a;
}

inline uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

inline Fd TcpListener() {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = Address(Loopback(), 0);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd.get(), 4) != 0) {
    fd.Reset();
  }
  return fd;
}

inline Fd TcpConnect(uint16_t port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = Address(Loopback(), port);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd.Reset();
  int on = 1;
  if (fd.get() >= 0) setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

inline Fd Udp(uint16_t port = 0) {
  Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = Address(htonl(INADDR_ANY), port);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd.Reset();
  return fd;
}

inline bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

inline Fd Accept(int listener, int ms = kPatienceMs) {
  if (!Readable(listener, ms)) return Fd();
  return Fd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// Exactly n bytes, or fewer when the peer closed or the patience ran out.
inline Bytes ReadN(int fd, size_t n, int ms = kPatienceMs) {
  Bytes out(n);
  size_t got = 0;
  while (got < n && Readable(fd, ms)) {
    ssize_t k = recv(fd, out.data() + got, n - got, 0);
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  out.resize(got);
  return out;
}

inline bool SendAll(int fd, const Bytes& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// True when the peer has closed (or reset) the connection within the patience.
inline bool PeerCloses(int fd, int ms = kPatienceMs) {
  uint8_t sink[512];
  while (Readable(fd, ms)) {
    ssize_t k = recv(fd, sink, sizeof sink, 0);
    if (k <= 0) return true;
  }
  return false;
}

// Pumps this thread's loop until done() or the patience runs out.
inline bool PumpUntil(const std::function<bool()>& done, int ms = kPatienceMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::MessageLoop::Current().RunOnce(10);
  }
  return true;
}

// The bytes of a network-order address and port, as they sit on the wire.
inline Bytes AddressBytes(const sockaddr_in& a) {
  Bytes out(6);
  std::memcpy(out.data(), &a.sin_addr.s_addr, 4);
  std::memcpy(out.data() + 4, &a.sin_port, 2);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class FakeLookup : public linkserv::host::HostLookup {
 public:
  FakeLookup() { linkserv::host::SetLookupForTest(this); }
  ~FakeLookup() override { linkserv::host::SetLookupForTest(nullptr); }

  std::optional<std::string> LocalName() override { return localName; }
  std::optional<linkserv::host::HostEntry> ByName(const std::string& name) override {
    ++byNameCalls;
    if (onByName) onByName(name);
    for (const auto& e : entries) {
      if (e.first == name) return e.second;
    }
    return std::nullopt;
  }
  uint32_t ProbeAddress() override { return probe; }

  std::optional<std::string> localName;
  std::vector<std::pair<std::string, linkserv::host::HostEntry>> entries;
  uint32_t probe = 0;
  int byNameCalls = 0;
  std::function<void(const std::string&)> onByName;
};

inline uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

}  // namespace nettest
