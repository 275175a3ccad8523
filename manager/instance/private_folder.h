// The per-user runtime folder that holds the instance lock and the command
// socket: it must be ours alone, or nothing of ours goes into it or comes
// out of it.
#pragma once

#include <string>

namespace instance {

// Accepts the folder only when it is a folder itself (not a symbolic link),
// owned by this user and closed to everyone else. On refusal, why says what
// is wrong.
bool CheckPrivateFolder(const std::string& path, std::string& why);
// The same, making the folder (0700, with its parents) when it is missing.
bool PreparePrivateFolder(const std::string& path, std::string& why);

}  // namespace instance
