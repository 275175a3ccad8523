// The suite's log writer: one log per process, written from the manager's
// thread. Lines are kept with their activity and flag; the text saved to a
// file and copied to the handheld is the lines joined with "\n" (a line's one
// closing "\n" dropped, lines without text left out).
//
// Kept lines: every line of the session open now, or of the last one closed,
// so that its whole log is saved and copied; then, of the lines written while
// no session is open (a manager can wait between sessions for as long as it
// runs), the newest tdlog::kMaxLinesBetweenSessions holding at most
// tdlog::kMaxTextBetweenSessions characters (the newest line always). The
// next LogBeginSession drops them all. Problems are counted as lines are
// written: a line let go never changes LogCountProblems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Activity codes of a log line.
enum LogActivity : int32_t {
  kLogPlain = -1,  // plain text or continuation
  kLogBothChanged = 0,
  kLogBothChangedNoArchive = 1,
  kLogChangedDeleted = 2,
  kLogCategoryLimit = 3,
  kLogCategoryDeleted = 4,
  kLogDateMoved = 5,
  kLogCategoryRecordsNotMoved = 7,
  kLogReadFailed = 8,
  kLogCopyToHandheldFailed = 9,
  kLogPurgeFailed = 10,
  kLogChangeOnHandheldFailed = 11,
  kLogDeleteOnHandheldFailed = 12,
  kLogCopyToDesktopFailed = 13,
  kLogRecordsNotCopied = 14,
  kLogSortOrderWarning = 15,
  kLogArchiveFailed = 16,
  kLogSaveFailed = 17,
  kLogSectionStart = 19,
  kLogSectionEndOk = 20,
  kLogSectionEndError = 21,
  kLogDetail = 22,
};

extern "C" {
int32_t LogBeginSession();  // 0 = the log is open; clears the lines
void LogWriteLine(const char* text, LogActivity activity, int flag);
void LogAddFormattedEntry(LogActivity activity, int flag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Problem lines since the last line of activity 19 (low 16 bits are used).
int32_t LogCountProblems();
// Copies the log text, cut to fit size - 1 characters and a NUL; 0 = done,
// -1 for a null buffer or a size below 1.
int32_t LogCopyText(char* buffer, int32_t size);
int32_t LogWriteFile(const char* path);  // 0 = saved (atomically); makes no folder
int32_t LogWriteDefaultFile();           // 0 = saved; makes the folder
const char* LogGetDefaultFileName();     // DataDir()/Tandry.Log, valid until the next call
void LogEndSession();                    // the session's lines stay until the next LogBeginSession
}

namespace tdlog {
inline constexpr size_t kMaxLinesBetweenSessions = 256;
inline constexpr size_t kMaxTextBetweenSessions = 64 * 1024;

struct Line {
  std::string text;
  LogActivity activity;
  int flag;
};
// Tests see every line as it is written; an empty function removes the hook.
void SetCaptureHook(std::function<void(const Line&)> hook);
}  // namespace tdlog
