#include "manager/users/users_file.h"

#include <cerrno>
#include <cstring>

#include "platform/files/locked_file.h"
#include "platform/files/read_file.h"

namespace users {
namespace {

constexpr unsigned kUsersFileMode = 0600;

std::string Why(const std::string& path, const char* what) {
  return path + ": " + what;
}

}  // namespace

ReadResult ReadUsersFile(const std::string& path, std::string& bytes, std::string& error) {
  if (platform::ReadFile(path, kMaxUsersFileBytes, bytes)) return ReadResult::kRead;
  int readErrno = errno;
  error = Why(path, readErrno == EFBIG    ? "larger than a user database can be"
                    : readErrno == EINVAL ? "not a regular file"
                                          : std::strerror(readErrno));
  return readErrno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
}

bool SaveUsersFile(const std::string& path, std::string_view bytes, std::string& error) {
  platform::LockedFileOptions options{kMaxUsersFileBytes};
  options.newFileMode = kUsersFileMode;
  options.keepMode = false;
  auto replace = [bytes](std::string& onDisk) {
    onDisk.assign(bytes);
    return true;
  };
  if (platform::UpdateFileLocked(path, replace, options)) return true;
  error = Why(path, std::strerror(errno));
  return false;
}

}  // namespace users
