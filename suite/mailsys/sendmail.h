// Hands a message to the mail transfer agent: program -t -oi, started with
// posix_spawn (never through a shell), the message on its standard input.
#pragma once

#include <string>
#include <string_view>

#include "suite/mailsys/status.h"

namespace mailsys {

// Ok when the program ran and exited 0.
Status RunSendmail(const std::string& program, std::string_view message);

}  // namespace mailsys
