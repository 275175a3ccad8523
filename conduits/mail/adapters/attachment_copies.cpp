/*
 * Decides whether a path names one of the private attachment copies, and deletes the file only
 * then. The check goes from text to disk: the path must first have the exact shape below the
 * temporary folder, then both folders and the file itself are examined. Deletion rests on that
 * check and adds only a limit on the length of the C string.
 */
#include "conduits/mail/adapters/attachment_copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/files/paths.h"

namespace {

constexpr std::string_view kCopyFolderPrefix = "tandrymail-";
constexpr size_t kCopyFolderRandom = 6;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Ours and closed to everyone else.
bool PrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails here. Mode 0700 passes and 0750 does
  // not.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

std::string MailTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Trailing slashes are cut because the caller adds its own:
  // "/var/tmp/" becomes "/var/tmp".
  std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool IsPrivateAttachmentCopy(std::string_view path) {
  const std::string temp = MailTempFolder() + "/";
  if (!path.starts_with(temp)) return false;
  // What follows is exactly tandrymail-XXXXXX/<n>/<file name>.
  std::string_view rest = path.substr(temp.size());
  const size_t first = rest.find('/');
  if (first == std::string_view::npos) return false;
  const std::string_view copyFolder = rest.substr(0, first);
  // The prefix has 11 characters, so the folder name must have exactly 17.
  if (!copyFolder.starts_with(kCopyFolderPrefix) ||
      copyFolder.size() != kCopyFolderPrefix.size() + kCopyFolderRandom) {
    return false;
  }
  rest = rest.substr(first + 1);
  const size_t second = rest.find('/');
  if (second == std::string_view::npos || !AllDigits(rest.substr(0, second))) return false;
  const std::string_view file = rest.substr(second + 1);
  // With no further "/" and no "..", the path cannot lead out of the read's folder.
  if (file.empty() || file.find('/') != std::string_view::npos || file == "." || file == "..") {
    return false;
  }
  const std::string full(path);
  const std::string readFolder = platform::DirName(full);
  if (!PrivateFolder(platform::DirName(readFolder)) || !PrivateFolder(readFolder)) return false;
  struct stat st {};
  return lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool DeletePrivateAttachmentCopy(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  // Reaching 4096 means the end was not found, and a cut path could name another file.
  const std::string_view text(path, strnlen(path, 4096));
  if (text.size() == 4096 || !IsPrivateAttachmentCopy(text)) return false;
  return unlink(std::string(text).c_str()) == 0;
}
