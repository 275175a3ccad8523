/*
 * Works out which files a filter takes and which folders and names a run uses. Filter and folder
 * comparisons go through LowerCase, so they ignore case, and closing separators are removed before
 * a path is split into its elements. LocalFolderMode chooses the mode bits, one of which
 * BackupCopyFolder reads to decide on the "Temp007" level.
 */
#include "conduits/install/install_names.h"

#include <cctype>

#include "platform/files/paths.h"
#include "platform/text/format.h"

namespace {

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string WithoutClosingSeparators(std::string_view path) {
  std::string out = platform::NormalizeSeparators(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string LowerCase(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for most negative values, which bytes above 0x7F
  // become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view FileExtension(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == fileName.size()) return {};
  return fileName.substr(dot + 1);
}

bool FilterTakesFile(std::string_view filter, std::string_view fileName) {
  const std::string_view extension = FileExtension(fileName);
  if (extension.empty()) return false;
  // The whole pattern is compared: "notes.v" looks for "*.v", which does not match "*.vdb".
  const std::string wanted = "*." + LowerCase(extension);
  size_t field = 0;
  while (true) {
    const size_t bar = filter.find('|');
    const std::string_view part = filter.substr(0, bar);
    if (field % 2 == 1) {  // descriptions and patterns alternate
      std::string_view patterns = part;
      while (true) {
        const size_t semicolon = patterns.find(';');
        if (LowerCase(Trimmed(patterns.substr(0, semicolon))) == wanted) return true;
        if (semicolon == std::string_view::npos) break;
        patterns.remove_prefix(semicolon + 1);
      }
    }
    // With no further bar, substr has already taken the rest as the last field, so the search is
    // over.
    if (bar == std::string_view::npos) return false;
    filter.remove_prefix(bar + 1);
    ++field;
  }
}

std::string CopyName(std::string_view databaseName, bool resource) {
  static constexpr std::string_view kReplaced = " *+,./:;<=>?[]|\\^\"";
  std::string out(databaseName);
  for (char& c : out) {
    if (kReplaced.find(c) != std::string_view::npos) c = '_';
  }
  return out + (resource ? ".VRC" : ".VDB");
}

std::string UpdateFolder(std::string_view localFolder, uint32_t romVersion) {
  const std::string base =
      platform::DirName(platform::DirName(WithoutClosingSeparators(localFolder)));
  // 0x03100000 gives "UPDATE/V3.10": the two top bytes are printed in hex, so 0x10 reads as 10.
  return platform::JoinPath(
      base, platform::FormatPrintf("UPDATE/V%x.%02x", romVersion >> 24, (romVersion >> 16) & 0xFF));
}

uint32_t LocalFolderMode(std::string_view localFolder, std::string_view kindDirectory) {
  std::string local = platform::NormalizeSeparators(localFolder);
  std::string directory = platform::NormalizeSeparators(kindDirectory);
  // Without a directory every folder would "end with" it, and a restore
  // would delete the backups it installs.
  if (!Trimmed(directory).empty()) {
    // Both sides get a closing separator if either has one; otherwise ".../Install" would not end
    // with "Install/".
    if (EndsWithSeparator(local) && !EndsWithSeparator(directory)) directory += '/';
    if (EndsWithSeparator(directory) && !EndsWithSeparator(local)) local += '/';
    const std::string lowerLocal = LowerCase(local);
    const std::string lowerDirectory = LowerCase(directory);
    if (lowerLocal.size() >= lowerDirectory.size() &&
        lowerLocal.compare(lowerLocal.size() - lowerDirectory.size(), lowerDirectory.size(),
                           lowerDirectory) == 0) {
      return 0;
    }
  }
  // Starts again from the argument, because local may have gained a separator above.
  const std::string last = platform::BaseName(WithoutClosingSeparators(localFolder));
  return LowerCase(last) == "flashbackup" ? kNoTemp007Level : kKeepFiles | kCopyToLocal;
}

std::string BackupCopyFolder(std::string_view localFolder, uint32_t mode) {
  std::string folder =
      platform::JoinPath(platform::DirName(WithoutClosingSeparators(localFolder)), "Backup");
  if ((mode & kNoTemp007Level) == 0) folder = platform::JoinPath(folder, "Temp007");
  return folder;
}
