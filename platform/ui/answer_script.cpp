/*
 * Turns script lines into Answer values. ReadAnswerScript loads the file, cuts it at newlines and
 * hands each line that is neither blank nor a '#' comment to ParseAnswer. That one runs ParseWords
 * over a Cursor, which consumes the line from the front, and then requires that nothing is left.
 * The first line that fails discards the answers gathered so far.
 */
#include "platform/ui/answer_script.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/files/read_file.h"
#include "platform/text/format.h"

namespace platform::ui {

namespace {

// A carriage return counts as blank, so lines of a CRLF file, which are cut at '\n', lose their
// '\r' in Trim.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads over the input one piece at a time; every step fails without moving.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  bool done() const { return s_.empty(); }

  bool Word(std::string_view word) {
    // substr stops at the end of the input, so a word longer than what is left compares unequal.
    // This matches a prefix: "pressed" passes here as "press" and fails at the blanks that must
    // follow.
    if (s_.substr(0, word.size()) != word) return false;
    s_.remove_prefix(word.size());
    return true;
  }

  // At least one blank.
  bool Blanks() {
    if (s_.empty() || !IsBlank(s_.front())) return false;
    while (!s_.empty() && IsBlank(s_.front())) s_.remove_prefix(1);
    return true;
  }

  void OptionalBlanks() {
    if (!s_.empty() && IsBlank(s_.front())) Blanks();
  }

  // Decimal digits only, no sign, at most max.
  bool Number(uint64_t max, uint64_t& value) {
    size_t n = 0;
    while (n < s_.size() && s_[n] >= '0' && s_[n] <= '9') ++n;
    if (n == 0) return false;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s_.data(), s_.data() + n, v);
    // from_chars reports digits too large for 64 bits, and max then narrows the range. Both tests
    // come before s_ moves or value is written, so a refused number leaves both as they were.
    if (ec != std::errc() || end != s_.data() + n || v > max) return false;
    s_.remove_prefix(n);
    value = v;
    return true;
  }

  // A double-quoted text with the escapes that EscapeText writes.
  bool Quoted(std::string& text) {
    size_t pos = 0;
    std::optional<std::string> read = platform::ReadQuotedText(s_, pos);
    if (!read) return false;
    // ReadQuotedText counts in pos how far it got; the cursor takes that over once the whole text
    // was read.
    s_.remove_prefix(pos);
    text = std::move(*read);
    return true;
  }

 private:
  std::string_view s_;
};

// Ids end up in an int, so 2147483647 is the largest accepted and the casts in ParseWords lose
// nothing.
constexpr uint64_t kMaxId = std::numeric_limits<int32_t>::max();
constexpr uint64_t kMaxItem = std::numeric_limits<uint32_t>::max();

// No keyword is the start of another, so the order of the branches does not matter. Text after a
// complete form is left in the cursor for ParseAnswer to refuse.
std::optional<Answer> ParseWords(Cursor& in) {
  uint64_t a = 0, b = 0;
  if (in.Word("press")) {
    if (!in.Blanks() || !in.Number(kMaxId, a)) return std::nullopt;
    return Answer::Press(static_cast<int>(a));
  }
  if (in.Word("type")) {
    std::string text;
    if (!in.Blanks() || !in.Number(kMaxId, a) || !in.Blanks() || !in.Quoted(text))
      return std::nullopt;
    // Blanks around the comma are optional: both 'type 5 "abc",press 1' and 'type 5 "abc" , press
    // 1' give Type(5, "abc", 1).
    in.OptionalBlanks();
    if (!in.Word(",")) return std::nullopt;
    in.OptionalBlanks();
    if (!in.Word("press") || !in.Blanks() || !in.Number(kMaxId, b)) return std::nullopt;
    return Answer::Type(static_cast<int>(a), std::move(text), static_cast<int>(b));
  }
  if (in.Word("select")) {
    if (!in.Blanks() || !in.Number(kMaxId, a) || !in.Blanks() || !in.Number(kMaxId, b))
      return std::nullopt;
    return Answer::Select(static_cast<int>(a), static_cast<int>(b));
  }
  if (in.Word("dblclick")) {
    if (!in.Blanks() || !in.Number(kMaxId, a)) return std::nullopt;
    // The index is optional. ParseAnswer has trimmed the line, so anything left here must be a
    // blank and a number.
    if (in.done()) return Answer::DoubleClick(static_cast<int>(a));
    if (!in.Blanks() || !in.Number(kMaxId, b)) return std::nullopt;
    return Answer::DoubleClick(static_cast<int>(a), static_cast<int>(b));
  }
  if (in.Word("escape")) return Answer::Escape();
  if (in.Word("time-out")) return Answer::TimeOut();
  if (in.Word("choose")) {
    if (!in.Blanks() || !in.Number(kMaxItem, a)) return std::nullopt;
    return Answer::Choose(static_cast<uint32_t>(a));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Answer> ParseAnswer(std::string_view line) {
  Cursor in(Trim(line));
  std::optional<Answer> answer = ParseWords(in);
  // Refuses leftovers: "press 1 2" yields Press(1) from ParseWords but still holds " 2".
  if (!answer || !in.done()) return std::nullopt;
  return answer;
}

std::optional<std::vector<Answer>> ReadAnswerScript(const std::string& path, std::string& error) {
  std::string content;
  if (!ReadFile(path, kMaxScriptBytes, content)) {
    error = "ui: cannot read the script " + path + ": " + std::strerror(errno) +
            "; going on without it";
    return std::nullopt;
  }
  std::vector<Answer> answers;
  std::string_view rest = content;
  // Skipped lines are counted too, so the number in the error is the line's place in the file.
  for (int number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    const std::string_view raw = rest.substr(0, end);
    // A last line without a newline has end at npos: substr took all of it, and emptying rest ends
    // the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    std::optional<Answer> answer = ParseAnswer(line);
    if (!answer) {
      error = FormatPrintf("ui: the script %s, line %d, does not parse: \"", path.c_str(), number) +
              EscapeText(line) + "\"; going on without the script";
      return std::nullopt;
    }
    answers.push_back(std::move(*answer));
  }
  return answers;
}

}  // namespace platform::ui
