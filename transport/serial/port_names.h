// Port names as the settings and the user give them ("COM1") and the device
// paths behind them.
#pragma once

#include <string>

namespace serial {

// Settings key whose text values, one per port name, give its device path.
std::string PortMapKey();  // kSuiteKey + "\\Tandry Manager\\Ports"

// A name starting with '/' is a path; else the Ports value of that name; else
// COMn maps to /dev/ttyS(n-1). Empty when the name cannot be mapped.
std::string ResolvePortDevice(const std::string& portName);

}  // namespace serial
