// How the registered conduits lie in the settings store: one key for each
// under ConduitsKey(), named by the creator's four bytes in hexadecimal (key
// names match regardless of case, creators do not). An entry counts as
// registered once its kind is stored, which a registration writes last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace condreg {

std::string ConduitsKey();  // kSuiteKey + "\\Conduits"

inline constexpr const char* kKindValue = "Kind";
inline constexpr const char* kPriorityValue = "Priority";
inline constexpr const char* kFileValue = "File";
inline constexpr const char* kExtraNameValue = "Name";
inline constexpr const char* kTitleValue = "Title";
inline constexpr const char* kDirectoryValue = "Directory";
inline constexpr const char* kSettingsKeyValue = "SettingsKey";
inline constexpr const char* kLocalFileValue = "LocalFile";
inline constexpr const char* kRemoteDatabaseValue = "RemoteDatabase";

// In the Core key.
inline constexpr const char* kBackupConduitValue = "BackupConduit";
inline constexpr const char* kHelpBasePathValue = "HelpBasePath";

// Texts of an entry are shorter than this (the callers' buffers hold 512).
inline constexpr size_t kMaxConduitText = 511;
inline constexpr int32_t kMaxPriority = 0xFFFF;

// Four characters from ' ' to '~'; none for anything else (null included).
std::optional<uint32_t> CreatorNumber(const char* creator);
std::string CreatorText(uint32_t number);
// The entry's key, and the creator a key name stands for.
std::string EntryKey(uint32_t creator);
std::optional<uint32_t> CreatorOfKeyName(std::string_view name);

// A name that stays inside the folder it is looked up in: not empty, no '/',
// '\\' or NUL, not "." or "..".
bool IsPlainName(std::string_view name);

}  // namespace condreg
