/*
 * Queues, counts, names and removes the files that wait for one user and kind. The folder itself
 * is the queue: each call opens it anew through OpenQueueFolder and goes by what is on disk, so no
 * state is kept between calls, and an index may mean another file by the next call. Only
 * QueueInstallFile makes missing folders. Elsewhere INSTQUEUE_NOT_FOUND is read as an empty queue,
 * as success, or passed on to the caller.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "suite/instqueue/instqueue.h"
#include "suite/instqueue/queue_folder.h"

namespace {

using instqueue::Missing;
using instqueue::OpenQueueFolder;
using instqueue::QueueFolder;

// Far above any handheld application or database.
constexpr size_t kMaxInstallFileBytes = size_t{64} << 20;

// Looks at the entry itself, so a link to a regular file does not count, nor does a file that has
// just vanished.
bool IsQueuedFile(int dirFd, const char* name) {
  struct stat st {};
  return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The queued files' names, sorted; false when the folder cannot be read.
bool ListQueued(const QueueFolder& folder, std::vector<std::string>& names) {
  // A descriptor of its own, because closedir closes the one it works on while folder.fd is still
  // needed for IsQueuedFile.
  int fd = openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over fd only when it succeeds.
    close(fd);
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    // The name check also drops "." and "..", which readdir reports.
    if (instqueue::IsQueueName(entry->d_name) && IsQueuedFile(folder.fd.get(), entry->d_name)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  // readdir gives no fixed order; sorting by bytes gives an index the same meaning as long as the
  // folder does not change.
  std::sort(names.begin(), names.end());
  return true;
}

// Needs a *size of at least 1, which the callers check. For "long.vrc" and a size of 4 it writes
// an empty text and sets *size to 9.
int32_t CopyOut(const std::string& text, char* buffer, int32_t* size) {
  if (text.size() >= static_cast<size_t>(*size)) {
    buffer[0] = '\0';
    *size = static_cast<int32_t>(std::min<size_t>(text.size() + 1, INT32_MAX));
    return INSTQUEUE_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<int32_t>(text.size() + 1);
  return INSTQUEUE_OK;
}

}  // namespace

extern "C" int32_t CountPendingInstalls(const char* userName, int32_t kindCode) {
  QueueFolder folder = OpenQueueFolder(userName, kindCode, Missing::kLeave);
  if (folder.result == INSTQUEUE_NOT_FOUND) return 0;  // nothing was ever queued
  if (folder.result != INSTQUEUE_OK) return folder.result;
  std::vector<std::string> names;
  if (!ListQueued(folder, names)) return INSTQUEUE_FAILED;
  return static_cast<int32_t>(std::min<size_t>(names.size(), INT32_MAX));
}

extern "C" int32_t CompleteInstalls(const char* userName, int32_t kindCode) {
  // Removes nothing: the open just shows whether user, kind and folders are in order, and a folder
  // that was never made counts as done.
  QueueFolder folder = OpenQueueFolder(userName, kindCode, Missing::kLeave);
  return folder.result == INSTQUEUE_NOT_FOUND ? INSTQUEUE_OK : folder.result;
}

extern "C" int32_t QueueInstallFile(const char* userName, int32_t kindCode, const char* sourcePath,
                                    const char* name) {
  if (sourcePath == nullptr || *sourcePath == '\0') return INSTQUEUE_BAD_ARGUMENT;
  std::string queuedName =
      name != nullptr && *name != '\0' ? std::string(name) : platform::BaseName(sourcePath);
  // Checked after the default name is chosen, so that a name taken from sourcePath obeys the same
  // rules.
  if (!instqueue::IsQueueName(queuedName)) return INSTQUEUE_REFUSED;
  // Read first: a source that cannot be had leaves no folder behind.
  std::string bytes;
  if (!platform::ReadFile(sourcePath, kMaxInstallFileBytes, bytes)) {
    // errno must still be the one ReadFile left, so no other call may come in between.
    return errno == ENOENT ? INSTQUEUE_NOT_FOUND : INSTQUEUE_FAILED;
  }
  QueueFolder folder = OpenQueueFolder(userName, kindCode, Missing::kMake);
  if (folder.result != INSTQUEUE_OK) return folder.result;
  struct stat st {};
  // A name that is not there yet makes fstatat fail and goes on to the write.
  if (fstatat(folder.fd.get(), queuedName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode)) {
    return INSTQUEUE_REFUSED;  // a folder or a link of that name is not ours to replace
  }
  return platform::WriteFileAtomic(platform::JoinPath(folder.path, queuedName), bytes)
             ? INSTQUEUE_OK
             : INSTQUEUE_FAILED;
}

extern "C" int32_t GetPendingInstallName(const char* userName, int32_t kindCode, int32_t index,
                                         char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size < 1) return INSTQUEUE_BAD_ARGUMENT;
  buffer[0] = '\0';
  QueueFolder folder = OpenQueueFolder(userName, kindCode, Missing::kLeave);
  if (folder.result != INSTQUEUE_OK) return folder.result;
  std::vector<std::string> names;
  if (!ListQueued(folder, names)) return INSTQUEUE_FAILED;
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return INSTQUEUE_NOT_FOUND;
  return CopyOut(names[static_cast<size_t>(index)], buffer, size);
}

extern "C" int32_t RemovePendingInstall(const char* userName, int32_t kindCode, const char* name) {
  if (name == nullptr) return INSTQUEUE_BAD_ARGUMENT;
  if (!instqueue::IsQueueName(name)) return INSTQUEUE_REFUSED;
  QueueFolder folder = OpenQueueFolder(userName, kindCode, Missing::kLeave);
  if (folder.result != INSTQUEUE_OK) return folder.result;
  struct stat st {};
  if (fstatat(folder.fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? INSTQUEUE_NOT_FOUND : INSTQUEUE_FAILED;
  }
  if (!S_ISREG(st.st_mode)) return INSTQUEUE_REFUSED;
  if (unlinkat(folder.fd.get(), name, 0) == 0) return INSTQUEUE_OK;
  // ENOENT here means that the file went away after the look above.
  return errno == ENOENT ? INSTQUEUE_NOT_FOUND : INSTQUEUE_FAILED;
}

extern "C" int32_t GetPendingInstallFolder(const char* userName, int32_t kindCode, char* buffer,
                                           int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size < 1) return INSTQUEUE_BAD_ARGUMENT;
  buffer[0] = '\0';
  QueueFolder folder = OpenQueueFolder(userName, kindCode, Missing::kLeave);
  // The path stays empty when the user or kind did not resolve. Once it is set,
  // INSTQUEUE_NOT_FOUND is no failure here, since the folder need not exist.
  if (folder.path.empty()) return folder.result;
  if (folder.result != INSTQUEUE_OK && folder.result != INSTQUEUE_NOT_FOUND) return folder.result;
  return CopyOut(folder.path, buffer, size);
}
