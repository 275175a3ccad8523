// The one reader for files that something outside this process may have put
// in place: the open never blocks (a FIFO or a device in the file's place
// would stall the caller), only regular files are read, and each caller gives
// the most it will take, so a file larger than that is refused whole rather
// than cut.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// True with the whole file in out. False, out untouched, with errno: ENOENT
// when it does not exist, EINVAL when it is not a regular file (a folder, a
// FIFO, a device), EFBIG when it holds more than maxBytes, else the error of
// the open or the read.
bool ReadFile(const std::string& path, size_t maxBytes, std::string& out);

}  // namespace platform
