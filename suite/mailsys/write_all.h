// Writes to a file descriptor until all is written, through interrupted calls.
#pragma once

#include <string_view>

namespace mailsys {

// False at the first failed or empty write.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace mailsys
