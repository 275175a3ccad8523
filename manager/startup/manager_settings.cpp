/*
 * Builds the section names by appending a backslash and the section's own name to
 * platform::kSuiteKey.
 */
#include "manager/startup/manager_settings.h"

#include "platform/settings/settings_store.h"

namespace startup {

std::string ManagerKey() {
  return std::string(platform::kSuiteKey) + "\\Tandry Manager";
}

std::string CoreKey() {
  return std::string(platform::kSuiteKey) + "\\Core";
}

}  // namespace startup
