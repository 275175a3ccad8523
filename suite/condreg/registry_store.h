// Where the conduit registry keeps what it knows, and how its answers reach a
// caller's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings/settings_store.h"

namespace condreg {

// The suite's shared section: the registry's own values.
std::string CoreKey();  // kSuiteKey + "\\Core"
inline constexpr const char* kCoreDirectoryValue = "CoreDirectory";
inline constexpr const char* kSwitchValue = "RegistrySwitch";
inline constexpr const char* kPcIdentifierValue = "PcIdentifier";

// The manager's section, where the serial transport reads its ports.
std::string ManagerKey();  // kSuiteKey + "\\Tandry Manager"
inline constexpr const char* kDirectPortValue = "DirectComPort";
inline constexpr const char* kModemPortValue = "ModemComPort";

platform::SettingsStore& Store();

// Copies text and its NUL into buffer under the calling convention of condreg.h.
int32_t CopyOut(std::string_view text, char* buffer, int32_t* size);

}  // namespace condreg
