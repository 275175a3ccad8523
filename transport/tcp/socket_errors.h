// Socket failures in the numbering that the transport's results and texts are
// defined on (the Windows Sockets numbers), and what each one becomes.
#pragma once

#include <cstdint>
#include <string>

namespace linkserv::net {

inline constexpr int kWsaEinval = 10022;
inline constexpr int kWsaEwouldblock = 10035;
inline constexpr int kWsaEafnosupport = 10047;
inline constexpr int kWsaEaddrinuse = 10048;
inline constexpr int kWsaEconnrefused = 10061;
inline constexpr int kWsaSysnotready = 10091;
inline constexpr int kWsaVernotsupported = 10092;

// The socket error number for an errno value; 0 stays 0. A value without a
// socket counterpart keeps its own number.
int SocketErrorFromErrno(int err);

struct SocketErrorResult {
  int32_t result;    // a TransError, 0 for error 0
  std::string text;  // empty for error 0
};
SocketErrorResult DescribeSocketError(int socketError);

}  // namespace linkserv::net
