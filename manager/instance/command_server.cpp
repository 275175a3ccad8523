/*
 * Accepts connections on a Unix-domain socket and answers one request on each, driven by the
 * message loop. A readable listening socket leads to OnAcceptable, which passes each connection to
 * Admit; Admit checks the peer's uid and puts the connection in pending_ with a watch of its own.
 * When its request arrives, OnRequest takes it out of pending_, calls the handler and sends the
 * answer. Stop undoes all of this and runs before each new start and on destruction.
 */
#include "manager/instance/command_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text/format.h"

namespace instance {

CommandServer::CommandServer(platform::MessageLoop& loop, Log log)
    : loop_(loop), log_(std::move(log)), peerUid_(geteuid()) {}

CommandServer::~CommandServer() {
  Stop();
}

void CommandServer::SetHandler(Handler handler) {
  handler_ = std::move(handler);
}

bool CommandServer::Listen(const std::string& path, std::string& why) {
  // The old socket goes first, so after a failed Listen the server is not listening at all.
  Stop();
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    why = "the socket path is too long: " + path;
    return false;
  }
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is refused even when it points to a socket
  // of ours.
  if (lstat(path.c_str(), &st) == 0) {
    // Left by an instance that ended without cleaning up.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
      why = path + " is not a socket of ours";
      return false;
    }
    if (unlink(path.c_str()) != 0) {
      why = platform::FormatPrintf("cannot replace %s: %s", path.c_str(), std::strerror(errno));
      return false;
    }
  } else if (errno != ENOENT) {
    why = platform::FormatPrintf("cannot use %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  // The listening socket must not block, because OnAcceptable accepts until nothing is left.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = platform::FormatPrintf("no socket: %s", std::strerror(errno));
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // The mode is narrowed before listen, so nobody can connect while the file still has its default
  // mode. The final stat records which file is ours, for Stop to compare.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0 || stat(path.c_str(), &st) != 0) {
    why = platform::FormatPrintf("cannot listen at %s: %s", path.c_str(), std::strerror(errno));
    close(fd);
    unlink(path.c_str());
    return false;
  }
  // This calls Stop, which would unlink the new socket if the path and inode were already stored.
  // They are therefore set afterwards.
  ServeListeningSocket(fd);
  socketPath_ = path;
  socketDev_ = st.st_dev;
  socketIno_ = st.st_ino;
  return true;
}

void CommandServer::ServeListeningSocket(int fd) {
  Stop();
  listenFd_ = fd;
  listenWatch_ = loop_.WatchFd(fd, platform::FD_READ, [this](int, uint32_t) { OnAcceptable(); });
}

void CommandServer::Stop() {
  for (const Pending& p : pending_) {
    loop_.UnwatchFd(p.watch);
    close(p.fd);
  }
  pending_.clear();
  if (listenFd_ >= 0) {
    loop_.UnwatchFd(listenWatch_);
    close(listenFd_);
    listenFd_ = -1;
  }
  struct stat st {};
  // Device and inode must both match, so a socket that someone else has since put at the same path
  // is left in place.
  if (!socketPath_.empty() && lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDev_ &&
      st.st_ino == socketIno_) {
    unlink(socketPath_.c_str());
  }
  socketPath_.clear();
}

void CommandServer::OnAcceptable() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
    } else if (errno != EINTR && errno != ECONNABORTED) {
      return;  // nothing more waiting
    }
  }
}

void CommandServer::Admit(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
      peer.uid != peerUid_) {
    Report(log_, platform::FormatPrintf("refused a command from uid %u (process %d)",
                                        unsigned(peer.uid), int(peer.pid)));
    close(fd);
    return;
  }
  const uint64_t now = loop_.clock().NowMs();
  // Old connections are dropped only here, before the count is checked, so they make room for the
  // new one. One admitted at 1000 is dropped at 11000, as a wait of exactly 10000 ms is no longer
  // below the limit.
  std::erase_if(pending_, [&](const Pending& p) {
    if (now - p.sinceMs < kPendingTimeoutMs) return false;
    loop_.UnwatchFd(p.watch);
    close(p.fd);
    return true;
  });
  if (pending_.size() >= kMaxPending) {
    Report(log_, "refused a command: too many connections wait for their request");
    close(fd);
    return;
  }
  uint32_t watch =
      loop_.WatchFd(fd, platform::FD_READ, [this](int ready, uint32_t) { OnRequest(ready); });
  pending_.push_back(Pending{fd, watch, now});
}

void CommandServer::OnRequest(int fd) {
  auto found =
      std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.fd == fd; });
  if (found == pending_.end()) return;
  uint8_t request[kRequestSize];
  ssize_t n;
  // MSG_TRUNC gives the true packet size, so a 13-byte request is seen as 13 and not taken for a
  // valid 12.
  while ((n = recv(fd, request, sizeof request, MSG_DONTWAIT | MSG_TRUNC)) < 0 && errno == EINTR) {
  }
  if (n < 0 && errno == EAGAIN) return;  // woken for nothing: keep waiting
  // From here the connection is this call's alone: the handler may pump the
  // loop, which serves other connections and may even destroy this server.
  loop_.UnwatchFd(found->watch);
  pending_.erase(found);
  // A packet of the wrong size is not decoded, as the buffer may be only partly filled. The
  // default message carries the valid code, so the size has to be tested again below.
  ManagerMessage message =
      n == static_cast<ssize_t>(kRequestSize) ? DecodeRequest(request) : ManagerMessage{};
  if (n != static_cast<ssize_t>(kRequestSize) || message.message != WM_MANAGER_COMMAND) {
    // Zero means the peer closed without sending anything, which is not worth a log line.
    if (n > 0) {
      Report(log_, n != static_cast<ssize_t>(kRequestSize)
                       ? platform::FormatPrintf("refused a request of %zd bytes", n)
                       : platform::FormatPrintf("refused message 0x%X", unsigned(message.message)));
    }
    close(fd);
    return;
  }
  // The handler runs from a local copy, because destroying the server inside it would destroy
  // handler_ in mid-call. After the call only local variables are used.
  Handler handler = handler_;
  int32_t answer = handler ? handler(message) : 0;
  uint8_t reply[kAnswerSize];
  EncodeAnswer(answer, reply);
  // MSG_DONTWAIT keeps a peer that does not read from holding up the loop.
  while (send(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  close(fd);
}

}  // namespace instance
