// Where the install queue keeps what it knows.
#pragma once

#include <string>

#include "platform/settings/settings_store.h"

namespace instqueue {

std::string QueueKey();  // kSuiteKey + "\\Install Queue"
inline constexpr const char* kSwitchValue = "Switch";

// The conduit registry's switch flag, which the queue follows.
std::string RegistryKey();  // kSuiteKey + "\\Core"
inline constexpr const char* kRegistrySwitchValue = "RegistrySwitch";

platform::SettingsStore& Store();

}  // namespace instqueue
