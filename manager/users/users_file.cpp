/*
 * Moves the user database between disk and a string, leaving its content to the caller. Reading
 * checks the kind and size of the opened file before taking a byte; writing hands the whole
 * content to an atomic replace. Failures are told as the path and a reason.
 */
#include "manager/users/users_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/atomic_file.h"

namespace users {
namespace {

constexpr unsigned kUsersFileMode = 0600;

std::string Why(const std::string& path, const char* what) {
  return path + ": " + what;
}

}  // namespace

// bytes is set only on kRead; until then the content gathers in data, so a failed read leaves the
// caller's string alone.
ReadResult ReadUsersFile(const std::string& path, std::string& bytes, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check for a
  // regular file could refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Kept because building the message may change errno before it is compared with ENOENT.
    int openErrno = errno;
    error = Why(path, std::strerror(openErrno));
    return openErrno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  }
  struct stat st {};
  ReadResult result = ReadResult::kRead;
  if (fstat(fd, &st) != 0) {
    error = Why(path, std::strerror(errno));
    result = ReadResult::kFailed;
  } else if (!S_ISREG(st.st_mode)) {
    error = Why(path, "not a regular file");
    result = ReadResult::kFailed;
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxUsersFileBytes) {
    error = Why(path, "larger than a user database can be");
    result = ReadResult::kFailed;
  }
  std::string data;
  char chunk[16384];
  // Reads to the end of the file instead of relying on st_size, which may be out of date by now.
  while (result == ReadResult::kRead) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Why(path, std::strerror(errno));
      result = ReadResult::kFailed;
    } else if (n == 0) {
      break;
    } else if (data.size() + static_cast<size_t>(n) > kMaxUsersFileBytes) {
      error = Why(path, "larger than a user database can be");  // it grew while read
      result = ReadResult::kFailed;
    } else {
      data.append(chunk, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (result == ReadResult::kRead) bytes = std::move(data);
  return result;
}

bool SaveUsersFile(const std::string& path, std::string_view bytes, std::string& error) {
  if (platform::WriteFileAtomic(path, bytes, kUsersFileMode)) return true;
  error = Why(path, std::strerror(errno));
  return false;
}

}  // namespace users
