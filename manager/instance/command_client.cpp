/*
 * Sends one request to a command socket and returns the decoded answer, all in one blocking call
 * on a connection of its own. The path is checked first, then the connection is made and the
 * listener's uid compared with ours, and only after that does the request leave. Every failure
 * gives a null result, so a caller cannot tell a missing listener from a refused or late one.
 */
#include "manager/instance/command_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "manager/instance/manager_command.h"

namespace instance {
namespace {

// Owns the descriptor, so each early return below closes the connection.
class Socket {
 public:
  Socket() : fd_(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

void SetTimeout(int fd, int timeoutMs) {
  if (timeoutMs <= 0) return;
  // 2500 ms becomes 2 seconds and 500000 microseconds. The limit holds for each blocking call on
  // its own.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

}  // namespace

std::optional<int32_t> SendManagerCommand(const std::string& socketPath, uint32_t wParam,
                                          int32_t lParam, int timeoutMs) {
  sockaddr_un address{};
  // A path as long as sun_path is refused too, since the zeroed address must keep a terminating
  // zero.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  Socket s;
  if (s.fd() < 0) return std::nullopt;
  SetTimeout(s.fd(), timeoutMs);
  int result;
  while ((result = connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address)) !=
             0 &&
         errno == EINTR) {
  }
  if (result != 0) return std::nullopt;

  // Whoever listens must be this user, or the request would tell a stranger.
  ucred listener{};
  socklen_t length = sizeof listener;
  if (getsockopt(s.fd(), SOL_SOCKET, SO_PEERCRED, &listener, &length) != 0 ||
      length != sizeof listener || listener.uid != geteuid()) {
    return std::nullopt;
  }

  uint8_t request[kRequestSize];
  EncodeRequest(ManagerMessage{WM_MANAGER_COMMAND, wParam, lParam}, request);
  ssize_t n;
  // MSG_NOSIGNAL turns a listener that has gone into an error instead of a SIGPIPE that would end
  // the process.
  while ((n = send(s.fd(), request, sizeof request, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (n != static_cast<ssize_t>(sizeof request)) return std::nullopt;
  uint8_t answer[kAnswerSize];
  // MSG_TRUNC returns the packet's full length, so an answer longer than 4 bytes is rejected
  // rather than cut to fit.
  while ((n = recv(s.fd(), answer, sizeof answer, MSG_TRUNC)) < 0 && errno == EINTR) {
  }
  if (n != static_cast<ssize_t>(sizeof answer)) return std::nullopt;
  return DecodeAnswer(answer);
}

}  // namespace instance
