/*
 * Ties the private folder, the lock and the command socket together. Check prepares the folder and
 * then tries the lock, and its outcome decides whether StartCommandServer may serve. A later
 * instance uses SendToFirstInstance, which needs no lock, to reach the one that holds it.
 */
#include "manager/instance/single_instance.h"

#include "manager/instance/command_client.h"
#include "manager/instance/private_folder.h"
#include "platform/files/paths.h"

namespace instance {

std::string InstanceLockPath() {
  return platform::JoinPath(platform::RuntimeDir(), "TandryMutex.lock");
}

std::string CommandSocketPath() {
  return platform::JoinPath(platform::RuntimeDir(), "TandryMutex.socket");
}

SingleInstance::SingleInstance(Log log) : log_(std::move(log)) {}

SingleInstance::~SingleInstance() {
  Close();
}

SingleInstance::Outcome SingleInstance::Check() {
  std::string why;
  if (!PreparePrivateFolder(platform::RuntimeDir(), why)) {
    Report(log_, "single instance: " + why);
    return Outcome::kUnavailable;
  }
  switch (lock_.Take(InstanceLockPath(), why)) {
    case InstanceLock::State::kTaken:
      return Outcome::kFirst;
    case InstanceLock::State::kHeldElsewhere:
      // The answer is ignored: the first instance may not serve its socket yet, and the held lock
      // alone settles the outcome.
      SendToFirstInstance(MGRCMD_PING, 0);
      return Outcome::kAnotherRuns;
    case InstanceLock::State::kRefused:
      break;
  }
  Report(log_, "single instance: " + why);
  return Outcome::kUnavailable;
}

bool SingleInstance::StartCommandServer(platform::MessageLoop& loop,
                                        CommandServer::Handler handler) {
  // Holding the lock is what allows Listen to replace a socket file at this path, since no other
  // instance can then be serving it.
  if (!lock_.held()) {
    Report(log_, "command socket: not the first instance");
    return false;
  }
  auto server = std::make_unique<CommandServer>(loop, log_);
  server->SetHandler(std::move(handler));
  std::string why;
  if (!server->Listen(CommandSocketPath(), why)) {
    Report(log_, "command socket: " + why);
    return false;
  }
  // The server is kept only once it listens.
  server_ = std::move(server);
  return true;
}

void SingleInstance::Close() {
  // The socket is removed while the lock is still held, so the next instance cannot start its own
  // before ours is gone.
  server_.reset();
  lock_.Release();
}

bool CheckSingleInstance(SingleInstance& instance) {
  return instance.Check() == SingleInstance::Outcome::kAnotherRuns;
}

std::optional<int32_t> SendToFirstInstance(uint32_t wParam, int32_t lParam, int timeoutMs) {
  std::string why;
  // The folder is only checked, not made, because a missing one means nobody can be listening. The
  // reason is not logged; the caller just gets null.
  if (!CheckPrivateFolder(platform::RuntimeDir(), why)) return std::nullopt;
  return SendManagerCommand(CommandSocketPath(), wParam, lParam, timeoutMs);
}

}  // namespace instance
