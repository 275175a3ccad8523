// Profile files such as sync.ini with Windows profile semantics: sections and
// keys match regardless of case; a missing file, section or key gives the
// default; writing one key keeps every other section and line as it was.
// Writes are atomic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def);
// Leading digits (with sign) of the value as GetPrivateProfileInt reads them; def when absent.
int32_t GetProfileInt(const std::string& file, const std::string& section,
                      const std::string& key, int32_t def);
// Writes one key (creating file and section as needed). False on a failed write.
bool WriteProfileString(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value);
bool DeleteProfileKey(const std::string& file, const std::string& section, const std::string& key);
bool DeleteProfileSection(const std::string& file, const std::string& section);
std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section);

}  // namespace platform
