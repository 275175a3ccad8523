// The text of the modem's set-up command.
#pragma once

#include <string>

namespace serial {

// The init string without a final carriage return, then "E0\r"; an empty or
// over-long one gives "AT&F1S0=1E0\r".
std::string ModemSetupCommand(const std::string& initString);

}  // namespace serial
