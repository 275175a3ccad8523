// The one way every file of the system is written: into a temporary file in
// the same folder, flushed, then renamed over the old one, so that a failed or
// interrupted write never loses the old data.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True on success; on failure the old file is untouched and errno tells why.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);
// Reads a whole file; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string& out);

}  // namespace platform
