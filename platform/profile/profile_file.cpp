/*
 * Serves each profile call on its own, with no parsed file kept between calls. Reads load and
 * parse the file, look in the first matching section and answer with the default or an empty list
 * when a step finds nothing. Writes and deletes go through Change, which parses, edits and rejoins
 * the bytes inside the locked update, so nothing read before the lock is used. Names are trimmed
 * here, because the Document lookups trim only the file's side.
 */
#include "platform/profile/profile_file.h"

#include <cerrno>
#include <functional>
#include <limits>

#include "platform/files/locked_file.h"
#include "platform/files/read_file.h"
#include "platform/profile/profile_document.h"

namespace platform {
namespace {

using profile::Document;
using profile::SectionSpan;

std::optional<Document> Read(const std::string& file) {
  std::string bytes;
  if (!ReadFile(file, kMaxProfileFileBytes, bytes)) return std::nullopt;
  return Document(bytes);
}

std::string_view TrimName(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

// A name that would read back as another line, or as another name, is refused.
bool ValidSection(std::string_view name) {
  // "Ma]il" would be written as "[Ma]il]" and read back as "Ma".
  return !name.empty() && !HasLineBreak(name) && name.find(']') == name.npos;
}
bool ValidKey(std::string_view key) {
  // "a=b" with value "x" would be written as "a=b=x" and read back as key "a" with value "b=x"; a
  // leading ';' or '[' would hide the line from KeyName.
  return !key.empty() && !HasLineBreak(key) && key.find('=') == key.npos && key.front() != ';' &&
         key.front() != '[';
}

// Reads, changes and writes back under the file's lock, so that the manager,
// the conduits and the mail setup program keep each other's keys. A file
// that exists but cannot be read is left alone.
bool Change(const std::string& file, const std::function<void(Document&)>& change,
            ProfileFileMode mode = ProfileFileMode::kKeep) {
  LockedFileOptions options{.maxBytes = kMaxProfileFileBytes};
  options.keepMode = mode == ProfileFileMode::kKeep;
  return UpdateFileLocked(
      file,
      [&](std::string& bytes) {
        Document doc(bytes);
        change(doc);
        bytes = doc.Bytes();
        return true;
      },
      options);
}

}  // namespace

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def) {
  std::optional<Document> doc = Read(file);
  if (!doc) return def;
  std::optional<SectionSpan> span = doc->FindSection(TrimName(section));
  if (!span) return def;
  std::optional<size_t> line = doc->FindKey(*span, TrimName(key));
  return line ? doc->ValueAt(*line) : def;
}

int32_t GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                      int32_t def) {
  std::optional<Document> doc = Read(file);
  if (!doc) return def;
  std::optional<SectionSpan> span = doc->FindSection(TrimName(section));
  if (!span) return def;
  std::optional<size_t> line = doc->FindKey(*span, TrimName(key));
  if (!line) return def;

  std::string value = doc->ValueAt(*line);
  size_t i = 0;
  bool negative = false;
  // One sign at most is taken, and anything but a digit after it ends the number, so "- 3" gives
  // 0.
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  int64_t number = 0;
  // One past the largest int32, since the smallest has the magnitude 2147483648. Holding number
  // there also keeps the next multiplication far inside 64 bits: 99999999999 stops at 2147483648
  // and the clamp makes it 2147483647, or -2147483648 with a minus sign.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = std::min(number * 10 + (value[i] - '0'), kLimit);  // held at the limit
  }
  if (negative) number = -number;
  return static_cast<int32_t>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, ProfileFileMode mode) {
  std::string_view sectionName = TrimName(section);
  std::string_view keyName = TrimName(key);
  // Checked before Change, so a refused call touches neither file nor lock. A section of blanks
  // only is empty after trimming and is refused too.
  if (!ValidSection(sectionName) || !ValidKey(keyName) || HasLineBreak(value)) {
    errno = EINVAL;
    return false;
  }
  return Change(
      file,
      [&](Document& doc) {
        // A key found only in a later section of the same name is added to the first one, where
        // reads look.
        std::optional<SectionSpan> span = doc.FindSection(sectionName);
        if (!span) {
          doc.AddSection(sectionName, keyName, value);
        } else if (std::optional<size_t> line = doc.FindKey(*span, keyName)) {
          // An equal value leaves the line alone, spacing included; SetValueAt would rewrite
          // "Gateway =  spaced value  " without its blanks.
          if (doc.ValueAt(*line) != value) doc.SetValueAt(*line, value);
        } else {
          doc.AddKey(*span, keyName, value);
        }
      },
      mode);
}

bool DeleteProfileKey(const std::string& file, const std::string& section, const std::string& key) {
  return Change(file, [&](Document& doc) {
    std::optional<SectionSpan> span = doc.FindSection(TrimName(section));
    if (!span) return;
    // Every line of the key goes, so that a read does not find a later one.
    while (std::optional<size_t> line = doc.FindKey(*span, TrimName(key))) {
      doc.EraseLines(*line, *line + 1);
      // The section lost a line, so its end moves too: {6, 12} becomes {6, 11}. Otherwise the
      // search could run on into the next section and take its keys, or go past the last line.
      --span->end;
    }
  });
}

bool DeleteProfileSection(const std::string& file, const std::string& section) {
  return Change(file, [&](Document& doc) {
    std::vector<SectionSpan> spans = doc.FindSections(TrimName(section));
    // Back to front, because an erasure shifts only what follows: taking {12, 15} first leaves {6,
    // 12} valid.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) doc.EraseLines(it->begin, it->end);
  });
}

std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section) {
  std::optional<Document> doc = Read(file);
  if (!doc) return {};
  std::optional<SectionSpan> span = doc->FindSection(TrimName(section));
  return span ? doc->Keys(*span) : std::vector<std::string>{};
}

}  // namespace platform
