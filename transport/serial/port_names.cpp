/*
 * Turns a port name into a device path by trying a literal path, then the current user's port map,
 * then the COMn rule.
 */
#include "transport/serial/port_names.h"

#include <strings.h>
#include <cctype>

#include "platform/settings/settings_store.h"

namespace serial {

std::string PortMapKey() {
  return std::string(platform::kSuiteKey) + "\\Tandry Manager\\Ports";
}

std::string ResolvePortDevice(const std::string& portName) {
  if (portName.empty()) return {};
  if (portName[0] == '/') return portName;
  auto mapped = platform::SettingsStore::ForCurrentUser().GetText(PortMapKey(), portName);
  if (mapped && !mapped->empty()) return *mapped;
  if (portName.size() > 3 && strncasecmp(portName.c_str(), "COM", 3) == 0) {
    unsigned number = 0;
    // COM1 gives /dev/ttyS0, while COM0 gives nothing. Testing against 999 before multiplying
    // keeps the number at 9999 or below.
    for (size_t i = 3; i < portName.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(portName[i])) || number > 999) return {};
      number = number * 10 + static_cast<unsigned>(portName[i] - '0');
    }
    if (number >= 1) return "/dev/ttyS" + std::to_string(number - 1);
  }
  return {};
}

}  // namespace serial
