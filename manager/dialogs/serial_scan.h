// The machine's serial devices, as the Setup sheet's port lists offer them:
// the on-board ports (ttyS*), USB serial adapters (ttyUSB*, ttyACM*) and the
// stable names udev gives them under serial/by-id. Each is offered by its
// device path, which the serial transport opens as it stands.
#pragma once

#include <string>
#include <vector>

namespace setup {

inline constexpr const char* kDevRoot = "/dev";

// Fills names with the devices present under devRoot (tests give a folder of
// their own), sorted within each family, by-id names last; answers how many.
// A device that opens, or that exists but is held by another program or
// closed to this user, is listed; one whose open finds no hardware behind the
// node (as most ttyS nodes on a PC) is left out. Opening never blocks and
// never takes the device as the controlling terminal.
int ProbeComPorts(std::vector<std::string>& names, const std::string& devRoot = kDevRoot);

}  // namespace setup
