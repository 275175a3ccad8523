/*
 * Takes an exclusive, non-blocking flock on a file and keeps the descriptor open for as long as
 * the lock is wanted. The file is checked after opening, through the descriptor, so the file
 * checked is the file locked.
 */
#include "manager/instance/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/format.h"

namespace instance {

InstanceLock::~InstanceLock() {
  Release();
}

InstanceLock::State InstanceLock::Take(const std::string& path, std::string& why) {
  Release();
  // A symbolic link as the last part is refused. O_CLOEXEC matters because a started program that
  // inherited the descriptor would keep the lock alive.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = platform::FormatPrintf("cannot open %s: %s", path.c_str(), std::strerror(errno));
    return State::kRefused;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    why = path + " is not a lock file of ours";
    close(fd);
    return State::kRefused;
  }
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    // errno is saved first, since close may change it.
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return State::kHeldElsewhere;
    why = platform::FormatPrintf("cannot lock %s: %s", path.c_str(), std::strerror(error));
    return State::kRefused;
  }
  fd_ = fd;
  return State::kTaken;
}

void InstanceLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
  fd_ = -1;
}

}  // namespace instance
