#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files/paths.h"

namespace platform {
namespace {

std::atomic<AtomicWriteHook> gHook{nullptr};

bool StepAllowed(AtomicWriteStep step) {
  AtomicWriteHook hook = gHook.load();
  if (hook == nullptr || hook(step)) return true;
  errno = EIO;
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes the rename itself durable.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  std::string folder = DirName(path);
  std::string temp = JoinPath(folder, "." + BaseName(path) + ".tmp-XXXXXX");
  if (!StepAllowed(AtomicWriteStep::kCreateTemp)) return false;
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;

  bool ok = fchmod(fd, mode) == 0 && StepAllowed(AtomicWriteStep::kWrite) && WriteAll(fd, bytes) &&
            StepAllowed(AtomicWriteStep::kSync) && fsync(fd) == 0;
  int savedErrno = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok) {
    ok = StepAllowed(AtomicWriteStep::kRename) && rename(temp.c_str(), path.c_str()) == 0;
    savedErrno = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = savedErrno;
    return false;
  }
  SyncFolder(folder);
  return true;
}

void SetAtomicWriteHookForTest(AtomicWriteHook hook) {
  gHook.store(hook);
}

}  // namespace platform
