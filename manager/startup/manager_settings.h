// The settings sections that the start-up services read and write.
#pragma once

#include <string>

namespace startup {

// The manager's section, named by its title.
std::string ManagerKey();  // kSuiteKey + "\\Tandry Manager"
// The suite's shared section, where the installation notes the manager's path.
std::string CoreKey();  // kSuiteKey + "\\Core"

}  // namespace startup
