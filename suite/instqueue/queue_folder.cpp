/*
 * Turns a user name and a kind code into an open descriptor of the folder where that user's files
 * wait. OpenQueueFolder finds the kind, the core directory and the account in turn; then Descend
 * goes down one folder at a time, each opened relative to the one before. The descriptor is handed
 * over only when the last step worked, while the path is set before the first open, so a caller
 * can name a folder that is not there.
 */
#include "suite/instqueue/queue_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "manager/users/account_folder.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"
#include "suite/instqueue/install_kinds.h"
#include "suite/instqueue/instqueue.h"

namespace instqueue {

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

// The swap leaves the old descriptor in other, whose destructor closes it; in Descend that is the
// parent folder.
Fd& Fd::operator=(Fd&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

namespace {

// Room is left for the temporary name of an atomic write beside it.
constexpr size_t kMaxName = 200;

std::optional<std::string> CoreDirectory() {
  std::string buffer(4096, '\0');
  int32_t size = static_cast<int32_t>(buffer.size());
  if (GetCoreDirectory(buffer.data(), &size) != CONDREG_OK) return std::nullopt;
  // size counts the NUL, which must not become part of the string.
  buffer.resize(static_cast<size_t>(size - 1));
  return buffer;
}

// Opens dir/name as a folder, never through a link; makes it when asked.
int32_t Descend(Fd& dir, const std::string& name, Missing missing) {
  // Two rounds are enough: the first may find the folder missing and make it, the second opens it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      dir = Fd(fd);
      return INSTQUEUE_OK;
    }
    if (errno == ELOOP) return INSTQUEUE_REFUSED;
    // With O_DIRECTORY set, a link can be reported as ENOTDIR instead of ELOOP, so a second look
    // tells a link from a plain file.
    if (errno == ENOTDIR) {
      struct stat st {};
      if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return INSTQUEUE_REFUSED;
      }
      return INSTQUEUE_FAILED;
    }
    if (errno != ENOENT) return INSTQUEUE_FAILED;
    if (missing == Missing::kLeave) return INSTQUEUE_NOT_FOUND;
    // EEXIST means that someone else made the entry meanwhile; the next round opens it, or refuses
    // it if it is a link.
    if (mkdirat(dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return INSTQUEUE_FAILED;
  }
  return INSTQUEUE_FAILED;
}

}  // namespace

bool IsQueueName(std::string_view name) {
  if (name.empty() || name.size() > kMaxName || name.front() == '.') return false;
  for (char c : name) {
    // As a signed char, bytes from 0x80 up would be negative and fail the test for control
    // characters.
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

QueueFolder OpenQueueFolder(const char* userName, int32_t kindCode, Missing missing) {
  QueueFolder folder;
  const InstallKind* kind = KindWithCode(kindCode);
  if (userName == nullptr || *userName == '\0' || kind == nullptr) {
    folder.result = INSTQUEUE_BAD_ARGUMENT;
    return folder;
  }
  std::optional<std::string> core = CoreDirectory();
  if (!core) {
    folder.result = INSTQUEUE_FAILED;
    return folder;
  }
  // Other programs change users.dat: read it afresh each time.
  CUserMgr users;
  users.Load(*core);
  CUser* account = nullptr;
  users.FindByName(userName, account);
  if (account == nullptr) {
    folder.result = INSTQUEUE_NO_USER;
    return folder;
  }
  std::optional<std::vector<std::string>> parts =
      users::AccountFolderParts(account->GetDirectory());
  if (!parts) {
    folder.result = INSTQUEUE_REFUSED;
    return folder;
  }
  parts->push_back(kind->directory);
  folder.path = *core;
  for (const std::string& part : *parts) folder.path = platform::JoinPath(folder.path, part);

  // No O_NOFOLLOW here: the core directory may itself be reached through a link, the folders below
  // it may not.
  Fd dir(open(core->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    folder.result = errno == ENOENT ? INSTQUEUE_NOT_FOUND : INSTQUEUE_FAILED;
    return folder;
  }
  for (const std::string& part : *parts) {
    folder.result = Descend(dir, part, missing);
    if (folder.result != INSTQUEUE_OK) return folder;
  }
  folder.fd = std::move(dir);
  return folder;
}

}  // namespace instqueue
