#include "manager/dialogs/serial_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/paths.h"

namespace setup {
namespace {

// Names of a folder's entries that start with prefix and go on with at
// least one more character; in natural order (ttyS2 before ttyS10).
std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
      found.push_back(name);
  }
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return found;
}

bool Present(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  // In use, or not ours to open: the port is there all the same.
  return errno == EBUSY || errno == EACCES || errno == EPERM;
}

}  // namespace

int ProbeComPorts(std::vector<std::string>& names, const std::string& devRoot) {
  names.clear();
  for (const char* family : {"ttyS", "ttyUSB", "ttyACM"}) {
    for (const std::string& name : EntriesStartingWith(devRoot, family)) {
      const std::string path = platform::JoinPath(devRoot, name);
      if (Present(path)) names.push_back(path);
    }
  }
  const std::string byId = platform::JoinPath(platform::JoinPath(devRoot, "serial"), "by-id");
  for (const std::string& name : EntriesStartingWith(byId, "")) {
    const std::string path = platform::JoinPath(byId, name);
    if (Present(path)) names.push_back(path);
  }
  return static_cast<int>(names.size());
}

}  // namespace setup
