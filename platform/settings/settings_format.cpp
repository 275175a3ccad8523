/*
 * Turns the settings text into a Model and back. Parse splits the bytes into lines, lets a header
 * choose the current key and tries the lines below it as values; what ParseValue refuses is kept
 * as text. Serialize writes the parts in the Model's order but in one spelling, so spacing and the
 * case of hex digits may change in a round trip. Keys are matched by their folded path, not by the
 * path as written.
 */
#include "platform/settings/settings_format.h"

#include <optional>

#include "platform/text/format.h"

namespace platform::settings {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

void SkipBlanks(std::string_view line, size_t& pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
}

// The CR goes too, as Parse splits at LF alone; otherwise a header in a CR LF file would not end
// in ']'.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Takes a line whole or not at all: pos moves from part to part, and nullopt at any step makes
// Parse store the line as it stood.
std::optional<Entry> ParseValue(std::string_view line) {
  size_t pos = 0;
  SkipBlanks(line, pos);
  Entry entry;
  std::optional<std::string> name = platform::ReadQuotedText(line, pos);
  if (!name) return std::nullopt;
  entry.name = std::move(*name);
  SkipBlanks(line, pos);
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  SkipBlanks(line, pos);
  if (pos < line.size() && line[pos] == '"') {
    std::optional<std::string> text = platform::ReadQuotedText(line, pos);
    if (!text) return std::nullopt;
    entry.kind = Entry::kText;
    entry.text = std::move(*text);
  } else if (line.substr(pos, 6) == "dword:") {
    pos += 6;
    size_t digits = 0;
    uint32_t value = 0;
    for (; pos < line.size() && platform::HexDigitValue(line[pos]) >= 0; ++pos, ++digits) {
      value = value * 16 + static_cast<uint32_t>(platform::HexDigitValue(line[pos]));
    }
    // A ninth digit may have wrapped value, but the count then refuses the line. "1f" gives 1 * 16
    // + 15 = 31.
    if (digits == 0 || digits > 8) return std::nullopt;
    entry.kind = Entry::kNumber;
    entry.number = value;
  } else {
    return std::nullopt;
  }
  SkipBlanks(line, pos);
  if (pos < line.size() && line[pos] == '\r') ++pos;
  // Text behind the value refuses the line, so that a trailing remark is kept instead of dropped.
  if (pos != line.size()) return std::nullopt;
  return entry;
}

Key& FindOrAddKey(Model& model, const std::string& path) {
  std::string folded = Fold(path);
  for (Key& key : model.keys) {
    if (key.folded == folded) return key;
  }
  // May move the keys in memory, so a reference from an earlier call must not be used after this.
  model.keys.push_back(Key{path, folded, {}});
  return model.keys.back();
}

std::string HeaderPath(std::string_view inner) {
  size_t pos = 0;
  // Quotes are put around the header so that ReadQuotedText can undo its escapes. If reading fails
  // or stops before the added closing quote, the text is taken as it stands.
  std::string quoted = "\"" + std::string(inner) + "\"";
  std::optional<std::string> text = platform::ReadQuotedText(quoted, pos);
  if (!text || pos != quoted.size()) return CanonicalPath(inner);
  return CanonicalPath(*text);
}

}  // namespace

std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string CanonicalPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out += path.substr(start, end - start);
    }
    start = end + 1;
  }
  return out;
}

Model Parse(std::string_view bytes) {
  Model model;
  Key* current = nullptr;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;

    std::string_view trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
      // A header seen again, in whatever case, returns to the key already there, and its values
      // join that key's entries. The pointer stays valid because keys are added only here, where
      // it is renewed.
      current = &FindOrAddKey(model, HeaderPath(trimmed.substr(1, trimmed.size() - 2)));
      continue;
    }
    std::optional<Entry> entry = current ? ParseValue(line) : std::nullopt;
    if (!entry) {
      // Holds the untrimmed line, so that indentation and a CR come back as they were.
      entry = Entry{Entry::kOther, {}, std::string(line), 0};
    }
    if (current) {
      current->entries.push_back(std::move(*entry));
    } else {
      model.preamble.push_back(std::move(entry->text));
    }
  }
  return model;
}

std::string Serialize(const Model& model) {
  std::string out;
  for (const std::string& line : model.preamble) out += line + "\n";
  for (const Key& key : model.keys) {
    if (!out.empty()) out += "\n";
    std::string header = key.path;
    for (char& c : header) {
      // Done before EscapeText, which would otherwise escape the separators.
      if (c == '\\') c = '/';
    }
    out += "[" + EscapeText(header) + "]\n";
    for (const Entry& entry : key.entries) {
      switch (entry.kind) {
        case Entry::kText:
          out += "\"" + EscapeText(entry.name) + "\"=\"" + EscapeText(entry.text) + "\"\n";
          break;
        case Entry::kNumber: {
          char digits[9];
          // Takes four bits at a time from the top, with shifts from 28 down to 0, so 31 becomes
          // "0000001f".
          for (int i = 0; i < 8; ++i) digits[i] = kHex[(entry.number >> (28 - 4 * i)) & 15];
          digits[8] = '\0';
          out += "\"" + EscapeText(entry.name) + "\"=dword:" + digits + "\n";
          break;
        }
        case Entry::kOther:
          out += entry.text + "\n";
          break;
      }
    }
  }
  return out;
}

}  // namespace platform::settings
