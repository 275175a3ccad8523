// The install conduit's names and paths: which files it takes, the names of
// the copies it keeps, and the folders it runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bits of a folder run's mode.
inline constexpr uint32_t kKeepFiles = 0x1;    // no deletion, no folder removal, no completion
inline constexpr uint32_t kCopyToLocal = 0x2;  // a copy of each installed file in the local folder
inline constexpr uint32_t kNoTemp007Level = 0x4;  // backup copies straight into "Backup"

// The extension of a file name: the text after its last '.', empty when
// there is none or the '.' ends the name.
std::string_view FileExtension(std::string_view fileName);

// True when "*." and the file's extension is one of the filter's patterns,
// without regard to case. The filter is "description|pattern|description|
// pattern..."; a pattern may list several, separated by ';'. Descriptions
// never count, nor does a pattern that merely contains the extension.
bool FilterTakesFile(std::string_view filter, std::string_view fileName);

// The database name with every character a file name cannot carry replaced
// by '_', then ".VRC" (resource database) or ".VDB".
std::string CopyName(std::string_view databaseName, bool resource);

// The local folder without its last two elements, then "UPDATE/V" and the
// ROM version as major.minor ("3.10").
std::string UpdateFolder(std::string_view localFolder, uint32_t romVersion);

// The mode of the run over the local folder: 0 when it ends with the install
// kind's directory (the install folder: files go once installed), 4 for a
// "FlashBackup" folder, else 3 (files stay and are copied into the folder).
uint32_t LocalFolderMode(std::string_view localFolder, std::string_view kindDirectory);

// The folder for a backup copy: the local folder's parent, "Backup", and
// "Temp007" unless the mode says not.
std::string BackupCopyFolder(std::string_view localFolder, uint32_t mode);

std::string LowerCase(std::string_view text);
