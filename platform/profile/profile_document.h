// A profile file as its lines, so that a change touches one line and every
// other byte stays as it was. Each line keeps its own line end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\n", "\r\n", or "" for a last line without one
};

// Lines [begin, end) of one section, header included at begin.
struct SectionSpan {
  size_t begin;
  size_t end;
};

class Document {
 public:
  explicit Document(std::string_view bytes);
  std::string Bytes() const;

  // The first section of that name, compared regardless of case.
  std::optional<SectionSpan> FindSection(std::string_view name) const;
  std::vector<SectionSpan> FindSections(std::string_view name) const;
  // Line index of the first line of key in the section.
  std::optional<size_t> FindKey(const SectionSpan& section, std::string_view key) const;
  std::vector<std::string> Keys(const SectionSpan& section) const;
  // The value of a key line, blanks around it removed.
  std::string ValueAt(size_t line) const;

  void SetValueAt(size_t line, std::string_view value);
  // A new key goes after the section's last line that is neither blank nor a comment.
  void AddKey(const SectionSpan& section, std::string_view key, std::string_view value);
  void AddSection(std::string_view name, std::string_view key, std::string_view value);
  void EraseLines(size_t begin, size_t end);

 private:
  void Insert(size_t at, std::string text);
  std::vector<Line> lines_;
  std::string newLine_;  // the file's own line end, for new lines
};

}  // namespace platform::profile
