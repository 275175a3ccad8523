#include "platform/files/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

namespace platform {
namespace {

std::atomic<LockHook> gLockHook{nullptr};

int Lock(int fd, int operation) {
  LockHook hook = gLockHook.load();
  if (hook != nullptr && !hook()) {
    errno = ENOLCK;
    return -1;
  }
  int rc;
  do {
    rc = flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

void CloseKeepingErrno(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

// flock cannot wait with a limit, and polling with LOCK_NB would let a
// process that changes the file again and again starve the others. So a
// helper thread waits in a blocking flock; when the limit passes first, the
// helper lets the lock go as soon as it has it.
struct Waiter {
  std::mutex mutex;
  std::condition_variable done;
  int fd = -1;
  bool finished = false;
  bool abandoned = false;
  int error = 0;
};

// Held from a successful Take until destruction; closing the descriptor
// drops the lock.
class LockFile {
 public:
  ~LockFile() {
    if (fd_ >= 0) CloseKeepingErrno(fd_);
  }

  bool Take(const std::string& path, std::chrono::milliseconds wait) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    if (Lock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    return Wait(wait);
  }

 private:
  bool Wait(std::chrono::milliseconds wait) {
    auto waiter = std::make_shared<Waiter>();
    waiter->fd = fd_;
    try {
      std::thread([waiter] {
        int error = Lock(waiter->fd, LOCK_EX) == 0 ? 0 : errno;
        std::lock_guard guard(waiter->mutex);
        if (waiter->abandoned) {
          close(waiter->fd);
          return;
        }
        waiter->finished = true;
        waiter->error = error;
        waiter->done.notify_one();
      }).detach();
    } catch (const std::system_error&) {
      errno = EAGAIN;
      return false;
    }
    fd_ = -1;  // the helper's until it is done
    std::unique_lock guard(waiter->mutex);
    if (!waiter->done.wait_for(guard, wait, [&] { return waiter->finished; })) {
      waiter->abandoned = true;
      errno = EWOULDBLOCK;
      return false;
    }
    fd_ = waiter->fd;
    errno = waiter->error;
    return waiter->error == 0;
  }

  int fd_ = -1;
};

}  // namespace

bool UpdateFileLocked(const std::string& path,
                      const std::function<bool(std::string& bytes)>& change,
                      const LockedFileOptions& options) {
  LockFile lock;
  if (!lock.Take(path + ".lock", options.lockWait)) return false;
  SweepTemporaryFiles(path);  // what crashed writers left

  std::string before;
  unsigned mode = options.newFileMode;
  if (ReadFile(path, options.maxBytes, before)) {
    struct stat st {};
    if (options.keepMode && stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return false;
  }
  std::string after = before;
  if (!change(after)) return false;
  if (after == before && options.keepMode) return true;
  if (after.size() > options.maxBytes) {
    errno = EFBIG;  // it could never be read back
    return false;
  }
  return WriteFileAtomic(path, after, mode);
}

void SetLockHookForTest(LockHook hook) {
  gLockHook.store(hook);
}

}  // namespace platform
