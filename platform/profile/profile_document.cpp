/*
 * Splits a profile's bytes into lines, finds sections and keys by scanning those lines, and joins
 * them again. Nothing is indexed: a lookup parses the line text afresh and returns line numbers,
 * which the editing methods then take. An insertion or erasure shifts the lines behind it, so
 * spans and indexes found earlier must be corrected or looked up again. Views from the parsing
 * helpers point into the text they were given and do not outlast a change to it.
 */
#include "platform/profile/profile_document.h"

namespace platform::profile {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), while bytes above 0x7F
// must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The name of a section header line, or none.
std::optional<std::string_view> HeaderName(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  // In "[ Mail ]" the bracket is at 7, so the six characters from 1 are trimmed to "Mail"; text
  // after the bracket is ignored. Without a closing bracket the line is no header and does not end
  // the section above it.
  size_t close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(text.substr(1, close - 1));
}

// The key of a key line ("key = value"), or none for comments and other lines.
std::optional<std::string_view> KeyName(std::string_view text) {
  std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(trimmed.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

Document::Document(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t newline = bytes.find('\n', start);
    Line line;
    if (newline == std::string_view::npos) {
      line.text = bytes.substr(start);
      start = bytes.size();
    } else {
      line.text = bytes.substr(start, newline - start);
      line.end = "\n";
      start = newline + 1;
    }
    // The CR moves from the text to the end, so that names and values do not carry it and Bytes
    // still gives back the same bytes.
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.end = "\r" + line.end;
    }
    if (newLine_.empty() && line.end.size() > 0 && line.end.back() == '\n') newLine_ = line.end;
    lines_.push_back(std::move(line));
  }
  if (newLine_.empty()) newLine_ = "\n";
}

std::string Document::Bytes() const {
  std::string out;
  for (const Line& line : lines_) out += line.text + line.end;
  return out;
}

std::vector<SectionSpan> Document::FindSections(std::string_view name) const {
  std::vector<SectionSpan> found;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> header = HeaderName(lines_[i].text);
    if (!header) continue;
    // An end of 0 marks a span still open; a real end is at least begin + 1. Any header closes it,
    // also one of the same name: with matching headers at 6 and 12 in 15 lines the spans are {6,
    // 12} and {12, 15}.
    if (!found.empty() && found.back().end == 0) found.back().end = i;
    if (SameName(*header, name)) found.push_back(SectionSpan{i, 0});
  }
  if (!found.empty() && found.back().end == 0) found.back().end = lines_.size();
  return found;
}

std::optional<SectionSpan> Document::FindSection(std::string_view name) const {
  std::vector<SectionSpan> all = FindSections(name);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<size_t> Document::FindKey(const SectionSpan& section, std::string_view key) const {
  for (size_t i = section.begin + 1; i < section.end; ++i) {
    std::optional<std::string_view> name = KeyName(lines_[i].text);
    if (name && SameName(*name, key)) return i;
  }
  return std::nullopt;
}

std::vector<std::string> Document::Keys(const SectionSpan& section) const {
  std::vector<std::string> keys;
  for (size_t i = section.begin + 1; i < section.end; ++i) {
    std::optional<std::string_view> name = KeyName(lines_[i].text);
    if (!name) continue;
    bool seen = false;
    for (const std::string& k : keys) seen = seen || SameName(k, *name);
    if (!seen) keys.emplace_back(*name);
  }
  return keys;
}

// Cuts at the first '=', so "a=b=c" gives "b=c". The line must be a key line, such as FindKey
// returns.
std::string Document::ValueAt(size_t line) const {
  std::string_view text = lines_[line].text;
  return std::string(Trim(text.substr(text.find('=') + 1)));
}

void Document::SetValueAt(size_t line, std::string_view value) {
  // The line must hold a key. Blanks around key and '=' are not kept: "PrimaryPC = 1" set to 0
  // becomes "PrimaryPC=0".
  std::string key(*KeyName(lines_[line].text));  // the file's own spelling stays
  lines_[line].text = key + "=" + std::string(value);
}

void Document::AddKey(const SectionSpan& section, std::string_view key, std::string_view value) {
  // Starts at the header, so a section with nothing in it gets the key right below. For a span {1,
  // 6} with its last filled line at 4, the key goes in at 5 and the blank line there moves to 6.
  size_t after = section.begin;
  for (size_t i = section.begin + 1; i < section.end; ++i) {
    std::string_view trimmed = Trim(lines_[i].text);
    if (!trimmed.empty() && trimmed.front() != ';') after = i;
  }
  Insert(after + 1, std::string(key) + "=" + std::string(value));
}

void Document::AddSection(std::string_view name, std::string_view key, std::string_view value) {
  Insert(lines_.size(), "[" + std::string(name) + "]");
  Insert(lines_.size(), std::string(key) + "=" + std::string(value));
}

void Document::EraseLines(size_t begin, size_t end) {
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

void Document::Insert(size_t at, std::string text) {
  // The line before gets an end if it was the last line without one.
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = newLine_;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newLine_});
}

}  // namespace platform::profile
