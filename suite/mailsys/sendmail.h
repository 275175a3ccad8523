// Hands a message to the mail transfer agent: program -t -oi, started with
// posix_spawn (never through a shell), the message on its standard input.
#pragma once

#include <string>
#include <string_view>

#include "suite/mailsys/status.h"

namespace mailsys {

// Ok when the program took the whole message and exited 0. The message is
// built by GMime first (mime_build.h), whose start-up ignores SIGPIPE.
Status RunSendmail(const std::string& program, std::string_view message);

}  // namespace mailsys
