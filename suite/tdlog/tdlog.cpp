// The log writer's state and operations. The text of the log is built from
// the kept lines whenever it is copied or saved:
// - one line per entry, lines joined with "\n" (no line break after the last);
// - an entry's own line breaks are kept, except one at its end, since many
//   callers end their formatted lines with "\n";
// - an entry with no text (the section markers) counts, but adds no line.
#include "suite/tdlog/tdlog.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/format.h"

namespace {

constexpr char kDefaultFileName[] = "Tandry.Log";

bool IsProblem(int32_t activity) {
  return (activity >= kLogBothChanged && activity <= kLogSaveFailed) ||
         activity == kLogSectionEndError;
}

struct LogState {
  std::mutex lock;
  bool sessionOpen = false;
  std::vector<tdlog::Line> lines;      // the open session's, or the last one's
  std::deque<tdlog::Line> afterwards;  // written while no session is open
  size_t afterwardsText = 0;           // characters held by `afterwards`
  size_t problemsInSection = 0;
  std::function<void(const tdlog::Line&)> hook;
  std::string defaultFileName;
};

LogState& State() {
  static LogState* state = new LogState;  // lines written during exit still find it
  return *state;
}

void AppendText(std::string& text, std::string_view t) {
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  if (t.empty()) return;
  if (!text.empty()) text += '\n';
  text += t;
}

std::string TextLocked(const LogState& s) {
  std::string text;
  for (const tdlog::Line& line : s.lines) AppendText(text, line.text);
  for (const tdlog::Line& line : s.afterwards) AppendText(text, line.text);
  return text;
}

void KeepLocked(LogState& s, const tdlog::Line& line) {
  if (s.sessionOpen) {
    s.lines.push_back(line);
    return;
  }
  s.afterwards.push_back(line);
  s.afterwardsText += line.text.size();
  while (s.afterwards.size() > 1 && (s.afterwards.size() > tdlog::kMaxLinesBetweenSessions ||
                                     s.afterwardsText > tdlog::kMaxTextBetweenSessions)) {
    s.afterwardsText -= s.afterwards.front().text.size();
    s.afterwards.pop_front();
  }
}

std::string Text() {
  LogState& s = State();
  std::lock_guard hold(s.lock);
  return TextLocked(s);
}

std::string DefaultFileName() {
  return platform::JoinPath(platform::DataDir(), kDefaultFileName);
}

void Append(std::string text, LogActivity activity, int flag) {
  LogState& s = State();
  tdlog::Line line{std::move(text), activity, flag};
  std::function<void(const tdlog::Line&)> hook;
  {
    std::lock_guard hold(s.lock);
    KeepLocked(s, line);
    if (activity == kLogSectionStart) {
      s.problemsInSection = 0;
    } else if (IsProblem(activity)) {
      ++s.problemsInSection;
    }
    hook = s.hook;
  }
  // Outside the lock: a hook may read the log.
  if (hook) hook(line);
}

int32_t Save(const std::string& path) {
  return platform::WriteFileAtomic(path, Text()) ? 0 : -1;
}

}  // namespace

extern "C" {

int32_t LogBeginSession() {
  LogState& s = State();
  std::lock_guard hold(s.lock);
  s.sessionOpen = true;
  s.lines.clear();
  s.afterwards.clear();
  s.afterwardsText = 0;
  s.problemsInSection = 0;
  return 0;
}

void LogWriteLine(const char* text, LogActivity activity, int flag) {
  Append(text != nullptr ? text : "", activity, flag);
}

void LogAddFormattedEntry(LogActivity activity, int flag, const char* format, ...) {
  if (format == nullptr) {
    Append("", activity, flag);
    return;
  }
  va_list args;
  va_start(args, format);
  std::string text = platform::FormatPrintfV(format, args);
  va_end(args);
  Append(std::move(text), activity, flag);
}

int32_t LogCountProblems() {
  LogState& s = State();
  std::lock_guard hold(s.lock);
  return static_cast<int32_t>(
      std::min<size_t>(s.problemsInSection, std::numeric_limits<int32_t>::max()));
}

int32_t LogCopyText(char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return -1;
  std::string text = Text();
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

int32_t LogWriteFile(const char* path) {
  if (path == nullptr || *path == '\0') return -1;
  return Save(path);
}

int32_t LogWriteDefaultFile() {
  std::string path = DefaultFileName();
  if (!platform::MakeDirs(platform::DirName(path))) return -1;
  return Save(path);
}

const char* LogGetDefaultFileName() {
  LogState& s = State();
  std::string path = DefaultFileName();
  std::lock_guard hold(s.lock);
  s.defaultFileName = std::move(path);
  return s.defaultFileName.c_str();
}

// The session's lines stay until the next session begins: a log closed early
// can still be copied or saved.
void LogEndSession() {
  LogState& s = State();
  std::lock_guard hold(s.lock);
  s.sessionOpen = false;
}

}  // extern "C"

namespace tdlog {

void SetCaptureHook(std::function<void(const Line&)> hook) {
  LogState& s = State();
  std::lock_guard hold(s.lock);
  s.hook = std::move(hook);
}

}  // namespace tdlog
