// The one way users.dat is read and the one way it is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace users {

// No user database comes near this; a larger file is refused unread.
inline constexpr size_t kMaxUsersFileBytes = 4u << 20;

enum class ReadResult { kRead, kMissing, kFailed };

// Opened without blocking and taken only as a regular file of at most
// kMaxUsersFileBytes. error says why on kMissing and kFailed.
ReadResult ReadUsersFile(const std::string& path, std::string& bytes, std::string& error);

// Atomically, mode 0600 (the file holds the handheld's encoded password): a
// failed or interrupted save leaves the old file whole.
bool SaveUsersFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace users
