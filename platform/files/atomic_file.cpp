/*
 * Replaces a file by filling a temporary one beside it and renaming that into place, and clears
 * away temporary files left by earlier writers. WriteFileAtomic puts its process id into the
 * temporary name and SweepTemporaryFiles reads it back through WriterOf, so the form of the name
 * must change in both together. The steps of a write first ask StepAllowed, which consults one
 * hook shared by the whole process.
 */
#include "platform/files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/files/paths.h"

namespace platform {
namespace {

constexpr time_t kStaleSeconds = 60 * 60;
constexpr size_t kRandomChars = 6;  // the XXXXXX of mkostemp

std::atomic<AtomicWriteHook> gHook{nullptr};

bool StepAllowed(AtomicWriteStep step) {
  AtomicWriteHook hook = gHook.load();
  if (hook == nullptr || hook(step)) return true;
  errno = EIO;
  return false;
}

std::string TempPrefix(const std::string& path) {
  return "." + BaseName(path) + ".tmp-";
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes; the loop drops what was taken and offers the rest.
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
bool SyncFolder(const std::string& folder) {
  if (!StepAllowed(AtomicWriteStep::kSyncFolder)) return false;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  return ok;
}

// The writer's process id in a temporary file's name after its prefix
// ("<pid>-XXXXXX"), or 0 when the rest is not of that form.
pid_t WriterOf(std::string_view rest) {
  size_t dash = rest.find('-');
  // At most nine digits are accepted, so the sum below cannot overflow a 32-bit pid_t.
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
  if (rest.size() - dash - 1 != kRandomChars) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool Running(pid_t pid) {
  // Signal 0 delivers nothing and only checks that the process exists.
  return kill(pid, 0) == 0 || errno != ESRCH;  // EPERM: it runs as another user
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  std::string folder = DirName(path);
  std::string temp = JoinPath(folder, TempPrefix(path) + std::to_string(getpid()) + "-XXXXXX");
  if (!StepAllowed(AtomicWriteStep::kCreateTemp)) return false;
  // mkostemp replaces the X's in temp itself, so the rename and the unlink below use the real
  // name.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;

  // fchmod sets the exact mode, whatever the umask. The data is flushed before the rename, or a
  // crash could leave the new name on incomplete contents.
  bool ok = fchmod(fd, mode) == 0 && StepAllowed(AtomicWriteStep::kWrite) && WriteAll(fd, bytes) &&
            StepAllowed(AtomicWriteStep::kSync) && fsync(fd) == 0;
  int savedErrno = errno;
  // The descriptor is closed in any case, but its error counts only when nothing failed before, so
  // the first cause is the one reported.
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
  return SyncFolder(folder);
}

void SweepTemporaryFiles(const std::string& path) {
  std::string folder = DirName(path);
  std::string prefix = TempPrefix(path);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    pid_t writer = WriterOf(name.substr(prefix.size()));
    if (writer <= 0) continue;
    struct stat st {};
    // A symbolic link is judged as itself and so skipped, as is a folder with a fitting name.
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    bool stale = !Running(writer) || now - st.st_mtime > kStaleSeconds;
    if (stale) unlinkat(dirfd(dir.get()), entry->d_name, 0);
  }
}

void SetAtomicWriteHookForTest(AtomicWriteHook hook) {
  gHook.store(hook);
}

}  // namespace platform
