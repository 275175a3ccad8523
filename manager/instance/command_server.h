// The first instance's command socket: a Unix-domain sequenced-packet socket
// (mode 0600, in the private runtime folder) watched on the message loop.
// Each connection carries one request (manager_command.h); the handler's
// answer goes back and the connection is closed. Peers of another user and
// malformed requests get no answer and are logged. The handler may pump the
// loop (a dialog): requests that arrive meanwhile are served inside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/instance/manager_command.h"
#include "manager/instance/report.h"
#include "platform/msgloop/message_loop.h"

namespace instance {

class CommandServer {
 public:
  using Handler = std::function<int32_t(const ManagerMessage&)>;

  // At most this many connections wait for their request; one that waited
  // longer than kPendingTimeoutMs is dropped when the next one comes.
  static constexpr size_t kMaxPending = 8;
  static constexpr uint64_t kPendingTimeoutMs = 10000;

  // log receives refusals (null: standard error).
  explicit CommandServer(platform::MessageLoop& loop, Log log = {});
  // Stops listening and removes the socket file that Listen made.
  ~CommandServer();
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  // Without a handler every request is answered 0.
  void SetHandler(Handler handler);

  // Listens at path, which lies in a folder PreparePrivateFolder accepted. A
  // stale socket of ours there is replaced; anything else (a file, a symbolic
  // link, another user's socket) is refused and left alone.
  bool Listen(const std::string& path, std::string& why);
  bool listening() const { return listenFd_ >= 0; }

  // Test seams: serve a socket that already listens (taken over; no file is
  // removed at the end), and serve the peers of another uid.
  void ServeListeningSocket(int fd);
  void SetPeerUidForTest(uid_t uid) { peerUid_ = uid; }

 private:
  struct Pending {
    int fd;
    uint32_t watch;
    uint64_t sinceMs;
  };
  void Stop();
  void OnAcceptable();
  void Admit(int fd);
  void OnRequest(int fd);

  platform::MessageLoop& loop_;
  Log log_;
  Handler handler_;
  uid_t peerUid_;
  int listenFd_ = -1;
  uint32_t listenWatch_ = 0;
  std::vector<Pending> pending_;
  std::string socketPath_;  // made by Listen, removed at the end
  dev_t socketDev_ = 0;
  ino_t socketIno_ = 0;
};

}  // namespace instance
