// One running manager per user. The first instance holds the lock
// RuntimeDir()/TandryMutex.lock for as long as it runs and, once its main
// window exists, serves the command socket RuntimeDir()/TandryMutex.socket.
// A second instance finds the lock held, pings the first ({0xBEC5, 0, 0})
// and ends.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "manager/instance/command_server.h"
#include "manager/instance/instance_lock.h"

namespace instance {

std::string InstanceLockPath();
std::string CommandSocketPath();

// How long a ping or a command waits for the first instance by default.
inline constexpr int kCommandTimeoutMs = 5000;

class SingleInstance {
 public:
  enum class Outcome {
    kFirst,        // the lock is ours
    kAnotherRuns,  // another instance holds it and has been pinged
    kUnavailable,  // the runtime folder or the lock is not ours or unusable (logged):
                   // the program runs as a first instance, without lock or command socket
  };

  // log receives refusals (null: standard error).
  explicit SingleInstance(Log log = {});
  ~SingleInstance();

  Outcome Check();
  // The first instance's command socket, served on loop; false (logged) when
  // this is not the first instance or the socket cannot be made.
  bool StartCommandServer(platform::MessageLoop& loop, CommandServer::Handler handler);
  // Stops the server, then releases the lock.
  void Close();

 private:
  Log log_;
  InstanceLock lock_;
  std::unique_ptr<CommandServer> server_;
};

// The start-up rule: true when another instance runs (it has been pinged);
// false for the first instance, also when the lock could not be used.
bool CheckSingleInstance(SingleInstance& instance);

// A command to the running instance, through the private runtime folder.
std::optional<int32_t> SendToFirstInstance(uint32_t wParam, int32_t lParam,
                                           int timeoutMs = kCommandTimeoutMs);

}  // namespace instance
