/*
 * Keeps a list of the serial device nodes in a folder and remembers one as current. Present reads
 * the folder afresh; Scan merges its result into the list to notice arrivals, and Rescan replaces
 * the list to notice that the current device went. Both match devices by node name, while Select
 * goes by device path. The current device is held as a copy, so it survives the list being
 * replaced.
 */
#include "manager/dialogs/serial_devices.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"

namespace setup {
namespace {

bool IsTrackedName(const std::string& name) {
  for (const std::string prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    // No prefix here begins another, so the first match settles the answer: ttyUSB0 passes, while
    // a bare ttyS and ttySAC0 fail.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
  }
  return false;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) names.emplace_back(entry->d_name);
  // Shorter names come first, which puts ttyS2 before ttyS10. The order also decides which of
  // several new devices Scan leaves current.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::vector<SerialDevice> SerialDeviceList::Present() const {
  const std::string byId = platform::JoinPath(platform::JoinPath(devRoot_, "serial"), "by-id");
  std::vector<std::pair<std::string, std::string>> links;  // resolved target, link name
  for (const std::string& name : Names(byId)) {
    if (name == "." || name == "..") continue;
    const std::string target = Resolved(platform::JoinPath(byId, name));
    if (!target.empty()) links.emplace_back(target, name);
  }
  std::vector<SerialDevice> found;
  for (const std::string& name : Names(devRoot_)) {
    if (!IsTrackedName(name)) continue;
    SerialDevice device{name, {}, platform::JoinPath(devRoot_, name)};
    const std::string target = Resolved(device.portName);
    for (const auto& [to, link] : links) {
      // Both sides are fully resolved paths, so a relative by-id link still matches its node. The
      // first link in sorted order wins.
      if (!target.empty() && to == target) {
        device.driverKey = link;
        break;
      }
    }
    found.push_back(std::move(device));
  }
  return found;
}

bool SerialDeviceList::Scan(bool noteArrival) {
  bool added = false;
  for (SerialDevice& device : Present()) {
    const bool listed = std::any_of(devices_.begin(), devices_.end(), [&](const SerialDevice& d) {
      return d.keyName == device.keyName;
    });
    if (listed) continue;
    // Copied before the next line moves the strings out of device.
    current_ = device;
    devices_.push_back(std::move(device));
    added = true;
  }
  // The list and the current device have been updated even when noteArrival is false.
  return added && noteArrival;
}

bool SerialDeviceList::Rescan() {
  devices_ = Present();
  const bool stillThere = std::any_of(devices_.begin(), devices_.end(), [&](const SerialDevice& d) {
    return d.keyName == current_.keyName;
  });
  if (stillThere) return false;
  bool removal = false;
  char port[256] = {};
  int32_t size = sizeof port;
  // Has to run before current_ is emptied, as it needs the lost device's path. A failed registry
  // read, or no current device to begin with, gives false.
  if (GetPortName(CONDREG_PORT_DIRECT, port, &size) >= 0 && !current_.portName.empty())
    removal = strcasecmp(port, current_.portName.c_str()) == 0;
  current_ = {};
  return removal;
}

void SerialDeviceList::Select(const std::string& portName) {
  for (const SerialDevice& device : devices_) {
    if (device.portName != portName) continue;
    current_ = device;
    return;
  }
}

}  // namespace setup
