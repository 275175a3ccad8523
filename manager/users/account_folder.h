// The accounts' folders under the base directory. A folder name comes from
// users.dat, which other programs write, so it is taken as untrusted: an
// empty name, an absolute one, one with "..", one holding a NUL, and one
// whose path goes through a symbolic link are refused, and nothing below a
// folder is followed through a link. '\\' and '/' both separate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace users {

enum class FolderResult {
  kDone,
  kMissing,  // nothing to remove or move
  kRefused,  // the name or its path is not one to touch
  kFailed,   // errno tells why
};

// The parts of a stored folder name, or none when it is refused.
std::optional<std::vector<std::string>> AccountFolderParts(std::string_view folder);

// base/folder with '/' separators, or none when the name is refused (the
// path is not checked for links: callers that change the tree use the
// operations below).
std::optional<std::string> AccountFolderPath(const std::string& base, std::string_view folder);

// Removes the folder and everything below it; a link below it is removed
// itself, never followed. Failures inside the tree are passed over.
FolderResult RemoveAccountFolder(const std::string& base, std::string_view folder);

// Moves base/from to base/to; never over something that exists.
FolderResult MoveAccountFolder(const std::string& base, std::string_view from, std::string_view to);

}  // namespace users
