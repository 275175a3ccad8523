// Profile files such as sync.ini with Windows profile semantics: sections and
// keys match regardless of case; a missing file, section or key gives the
// default; blanks around names and values do not count; writing one key keeps
// every other section and line as it was, comments and lines of other forms
// included. Writes are atomic and take the file's lock (UpdateFileLocked,
// waiting at most five seconds), so that programs writing the same file keep
// each other's keys.
//
// A file that is not a regular file, or larger than kMaxProfileFileBytes, is
// not read: reads give the default, writes fail and leave it as it is.
//
// Lines may end in CR LF or LF; a rewrite keeps each line's own end, and new
// lines take the end of the file's first line (LF for a new file). A value is
// returned as written, quotes included. When a section or key is written
// twice, the first one counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Far above any profile file the system reads.
inline constexpr size_t kMaxProfileFileBytes = size_t{1} << 20;

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def);
// Leading digits (with sign) of the value as GetPrivateProfileInt reads them:
// 0 when there are none, held at the 32-bit limits; def when absent.
int32_t GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                      int32_t def);
// Writes one key (creating file and section as needed, not the folder): an
// existing key keeps its place, a new key comes at the end of its section, a
// new section at the end of the file. False on a failed write, and (errno
// EINVAL) for a line break in any argument, an empty or ']'-holding section,
// or a key that is empty, holds '=' or starts with ';' or '['.
// kPrivate: the file is 0600 after the write whatever mode it had (a new
// file always is).
enum class ProfileFileMode { kKeep, kPrivate };
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, ProfileFileMode mode = ProfileFileMode::kKeep);
// Both are true when there was nothing to delete.
bool DeleteProfileKey(const std::string& file, const std::string& section, const std::string& key);
bool DeleteProfileSection(const std::string& file, const std::string& section);
std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section);

}  // namespace platform
