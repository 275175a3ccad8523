/*
 * Loads the serial link's error thresholds from a small text file and keeps that file in a usable
 * form. Defaults are set first, partly from the caller's retry count and wait time, and each value
 * that can be read then replaces its default, so a short or damaged file still gives a full set.
 * The same formatter makes the text for a new file, for a rewritten one and for the log entry. The
 * path is either an override held in one static string or a name in the data folder.
 */
#include "transport/serial/thresholds.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "platform/text/format.h"
#include "suite/tdlog/tdlog.h"

namespace serial {

namespace {

// Returned by reference so that the setter can assign through it. The static inside the function
// is built on first use, so it is ready even for a call made during static initialisation.
std::string& PathOverride() {
  static std::string path;
  return path;
}

// Succeeds when the token starts with a number and ignores what follows, so "12x" gives 12. On
// failure the output is not touched, which is what lets a missing or bad value keep its default.
bool ParseInt(const std::string& token, int32_t* out) {
  char* end = nullptr;
  long value = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str()) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool ParseReal(const std::string& token, double* out) {
  char* end = nullptr;
  double value = std::strtod(token.c_str(), &end);
  if (end == token.c_str()) return false;
  *out = value;
  return true;
}

}  // namespace

std::string FormatThresholdsFile(double version, const SerialThresholds& v) {
  std::string text = platform::FormatPrintf(
      "%s: %.2f\n%s: %d\n%s: %d\n%s: %d\n%s: %d\n%s: %d", "Version", version, "Packet_Threshold",
      v.packetThreshold, "Retry_Error_Threshold", v.retryErrorThreshold, "Baud_Threshold",
      v.baudThreshold, "Send_Error_Threshold", v.sendErrorThreshold, "Recv_Error_Threshold",
      v.recvErrorThreshold);
  // The NUL counts in the string's size, so it is written to the file with the text.
  text.push_back('\0');
  return text;
}

SerialThresholds ReadThresholdsFile(const std::string& path, int32_t retries,
                                    int32_t receiveWaitSeconds, bool logIt) {
  SerialThresholds values;
  // Integer halves, set before the file is read: 12 retries give 6 and 90 seconds give 45.
  values.sendErrorThreshold = retries / 2;
  values.recvErrorThreshold = receiveWaitSeconds / 2;
  double version = 1.0;

  // Six short lines; even with labels of the longest kind well under this.
  constexpr size_t kMaxFileBytes = 16 * 1024;
  std::string content;
  if (!platform::ReadFile(path, kMaxFileBytes, content)) {
    // errno comes from the failed read, so no other call may be put between the two.
    if (errno == ENOENT) {
      // A write that fails keeps the defaults.
      platform::WriteFileAtomic(path, FormatThresholdsFile(1.0, values), 0644);
    } else {
      // Whatever stands in the file's place is not ours to replace.
      LogAddFormattedEntry(kLogPlain, 0, "%s cannot be read (%s); the default thresholds are used.",
                           path.c_str(), std::strerror(errno));
    }
  } else {
    // By position: label, version, then label and value five times.
    for (char& c : content)
      if (c == '\0') c = ' ';
    // The NUL bytes were turned into blanks above because the stream does not treat NUL as white
    // space: "45" with its NUL would otherwise be one longer word.
    std::istringstream in(content);
    std::vector<std::string> tokens;
    // Twelve words are the version pair and five value pairs; anything after them is ignored.
    for (std::string token; tokens.size() < 12 && in >> token;) tokens.push_back(token);
    // A position past the end gives an empty string, which both parsers refuse, so the default
    // stays.
    auto token = [&](size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
    bool versionRead = ParseReal(token(1), &version);
    int32_t* fields[] = {&values.packetThreshold, &values.retryErrorThreshold,
                         &values.baudThreshold, &values.sendErrorThreshold,
                         &values.recvErrorThreshold};
    // Values stand at the odd positions 3, 5, 7, 9 and 11, with their labels in between.
    for (size_t i = 0; i < 5; ++i) ParseInt(token(3 + 2 * i), fields[i]);
    // The read flag is needed as well as the comparison: an unreadable version leaves the initial
    // 1.0 in place, which would pass as current.
    if (!versionRead || version < 1.0) {
      version = 1.0;
      platform::WriteFileAtomic(path, FormatThresholdsFile(1.0, values), 0644);
    }
  }
  // The error check divides by it.
  if (values.packetThreshold < 1) values.packetThreshold = 1;
  // Comes after the lower limit is applied, so the log shows the packet threshold in use, which
  // can differ from the one in the file.
  if (logIt) {
    std::string line = FormatThresholdsFile(version, values);
    line.pop_back();
    LogWriteLine(line.c_str(), kLogPlain, 0);
  }
  return values;
}

std::string ThresholdsFilePath() {
  if (!PathOverride().empty()) return PathOverride();
  return platform::JoinPath(platform::DataDir(), "SerialSync.txt");
}

void SetThresholdsFilePath(const std::string& path) {
  PathOverride() = path;
}

}  // namespace serial
