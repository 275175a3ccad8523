/*
 * Turns a stored folder name into an open descriptor of its parent and a last part, then removes
 * or renames relative to that descriptor. AccountFolderParts splits and vets the name, and Locate
 * opens each part in turn without following links. RemoveAccountFolder and MoveAccountFolder go on
 * only with what Locate reports. Since they work from descriptors and not from a rebuilt path, a
 * parent folder swapped for a link after it was opened does not redirect them.
 */
#include "manager/users/account_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/files/paths.h"

namespace users {
namespace {

// Deeper trees are left in place rather than opening a folder for each level.
constexpr int kMaxTreeDepth = 128;

// Owns one file descriptor and closes it on destruction; -1 means none, as 0 is a valid
// descriptor. It can be moved but not copied, so no descriptor is closed twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    // The old descriptor goes to other and is closed when that dies. In Locate's loop this closes
    // the previous parent at the end of each round.
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The folder's parent, opened without following a link, and its last part.
struct Place {
  FolderResult result = FolderResult::kFailed;
  Fd parent;
  std::string leaf;
};

// Tells why a part could not be opened, by looking at the entry itself and not at its target. A
// link is refused; a file in the middle of a path counts as missing, since no folder can lie below
// it.
FolderResult ClassifyOpenFailure(int dirFd, const std::string& name) {
  int openErrno = errno;
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return FolderResult::kRefused;
    if (!S_ISDIR(st.st_mode)) return FolderResult::kMissing;
  } else if (errno == ENOENT) {
    return FolderResult::kMissing;
  }
  // fstatat may have changed errno, so the error of the failed open is put back.
  errno = openErrno;
  return FolderResult::kFailed;
}

// Walks from base to the parent of the last part, then looks at the last part without opening it.
// kDone here means only that the entry exists and is no link; it may still be a file. The parent
// is set even when the last part is missing, which tells that case from a missing folder further
// up.
Place Locate(const std::string& base, std::string_view folder) {
  Place place;
  std::optional<std::vector<std::string>> parts = AccountFolderParts(folder);
  if (!parts || base.empty() || base.front() != '/') {
    place.result = FolderResult::kRefused;
    return place;
  }
  // No O_NOFOLLOW here: base itself may be a link, and the rule covers only the parts below it.
  Fd dir(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return place;
  // Stops before the last part. For "Deep/Inner" only "Deep" is opened, and "Inner" becomes the
  // leaf.
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    const std::string& part = (*parts)[i];
    Fd next(openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      place.result = ClassifyOpenFailure(dir.get(), part);
      return place;
    }
    dir = std::move(next);
  }
  place.leaf = parts->back();
  struct stat st {};
  if (fstatat(dir.get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    place.result = errno == ENOENT ? FolderResult::kMissing : FolderResult::kFailed;
  } else if (S_ISLNK(st.st_mode)) {
    place.result = FolderResult::kRefused;
  } else {
    place.result = FolderResult::kDone;
  }
  place.parent = std::move(dir);
  return place;
}

// Removes parentFd/name and what is below it, following no link.
void RemoveDirectoryTree(int parentFd, const char* name, int depth) {
  // The account's folder is depth 0, so depth 128 is still emptied and 129 is left. What is left
  // also keeps the folders above it, as they are not empty.
  if (depth > kMaxTreeDepth) return;
  Fd fd(openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return;
  DIR* dir = fdopendir(fd.get());
  if (dir == nullptr) return;
  // From here closedir closes the descriptor, so Fd must give it up. When fdopendir fails, Fd
  // still owns it and closes it.
  int dirFd = fd.release();
  while (const dirent* entry = readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    // Unlinking first removes a file or a link itself; only a real folder
    // is then opened and walked.
    if (unlinkat(dirFd, entry->d_name, 0) == 0) continue;
    // unlinkat reports a folder as EISDIR on Linux and EPERM under POSIX; after other errors the
    // entry is left.
    if (errno == EISDIR || errno == EPERM) RemoveDirectoryTree(dirFd, entry->d_name, depth + 1);
  }
  closedir(dir);
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Renames only when the target name is free. Plain renameat would replace a file or an empty
// folder, hence the flag, or the check where the flag is not supported.
bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: check, then move.
  struct stat st {};
  if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(fromDir, from, toDir, to) == 0;
}

}  // namespace

FolderResult RemoveAccountFolder(const std::string& base, std::string_view folder) {
  Place place = Locate(base, folder);
  if (place.result != FolderResult::kDone) return place.result;
  struct stat st {};
  if (fstatat(place.parent.get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode)) {
    // A plain file of that name is not an account folder; it is left in place.
    return FolderResult::kMissing;
  }
  RemoveDirectoryTree(place.parent.get(), place.leaf.c_str(), 0);
  return FolderResult::kDone;
}

// Needs the source to exist and the target's last part to be missing inside an existing parent.
// Parents of the target are not created.
FolderResult MoveAccountFolder(const std::string& base, std::string_view from,
                               std::string_view to) {
  Place source = Locate(base, from);
  if (source.result != FolderResult::kDone) return source.result;
  Place target = Locate(base, to);
  bool parentOpen = target.parent.get() >= 0;
  // The target's parent was opened, so its last part was looked at and something is there, even if
  // that is a link that Locate refused.
  if (parentOpen && target.result != FolderResult::kMissing) {
    errno = EEXIST;  // a folder, a file or a link of that name
    return FolderResult::kFailed;
  }
  if (target.result != FolderResult::kMissing) return target.result;
  // Missing with no parent means a folder on the way to the target does not exist.
  if (!parentOpen) {
    errno = ENOENT;
    return FolderResult::kFailed;
  }
  if (!RenameNoReplace(source.parent.get(), source.leaf.c_str(), target.parent.get(),
                       target.leaf.c_str())) {
    return FolderResult::kFailed;
  }
  return FolderResult::kDone;
}

}  // namespace users

namespace users {

// Splits at the separators and drops empty and "." parts, so "Deep//./Inner" gives "Deep" and
// "Inner". A name with no part left, such as "./", is refused, because it would mean the base
// directory itself.
std::optional<std::vector<std::string>> AccountFolderParts(std::string_view folder) {
  if (folder.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path = platform::NormalizeSeparators(folder);
  if (!path.empty() && path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  // With start equal to the size, the last part is empty and dropped; start then passes the size
  // and the loop ends.
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

std::optional<std::string> AccountFolderPath(const std::string& base, std::string_view folder) {
  const auto parts = AccountFolderParts(folder);
  if (!parts) return std::nullopt;
  std::string path = base;
  for (const std::string& part : *parts) path = platform::JoinPath(path, part);
  return path;
}

}  // namespace users
