/*
 * Decides whether a folder is private enough to use. Both public functions run the same checks and
 * differ only in whether a missing folder is made.
 */
#include "manager/instance/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/paths.h"
#include "platform/text/format.h"

namespace instance {
namespace {

bool Check(const std::string& path, bool make, std::string& why) {
  struct stat st {};
  // lstat does not follow a link, so a link to a good folder is still refused.
  bool found = lstat(path.c_str(), &st) == 0;
  if (!found && errno == ENOENT && make) {
    // The new folder is looked up again and passes through the same checks as one that was already
    // there.
    found = platform::MakeDirs(path, 0700) && lstat(path.c_str(), &st) == 0;
  }
  if (!found) {
    why = platform::FormatPrintf("cannot use %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = path + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a folder");
    return false;
  }
  if (st.st_uid != geteuid()) {
    why = platform::FormatPrintf("%s belongs to uid %u", path.c_str(), unsigned(st.st_uid));
    return false;
  }
  // Any right for group or others refuses the folder: 0750 leaves 050 and fails, 0700 leaves 0 and
  // passes.
  if ((st.st_mode & 077) != 0) {
    why = platform::FormatPrintf("%s is open to others (mode %03o)", path.c_str(),
                                 unsigned(st.st_mode & 0777));
    return false;
  }
  return true;
}

}  // namespace

bool CheckPrivateFolder(const std::string& path, std::string& why) {
  return Check(path, false, why);
}

bool PreparePrivateFolder(const std::string& path, std::string& why) {
  return Check(path, true, why);
}

}  // namespace instance
