// The error thresholds of the serial link and the file SerialSync.txt that
// keeps them.
#pragma once

#include <cstdint>
#include <string>

namespace serial {

struct SerialThresholds {
  int32_t packetThreshold = 10;
  int32_t retryErrorThreshold = 5;
  int32_t baudThreshold = 38400;
  int32_t sendErrorThreshold = 6;   // retries / 2
  int32_t recvErrorThreshold = 45;  // seconds: base receive wait / 2
};

// The file's text for these values (with the trailing NUL byte).
std::string FormatThresholdsFile(double version, const SerialThresholds& values);

// Reads the thresholds from path, creating the file with the defaults when it
// is missing and rewriting it as version 1.00 when its version is below 1.0 or
// unreadable. retries and receiveWaitSeconds give the last two defaults.
// With logIt, the values go to the log as one line.
SerialThresholds ReadThresholdsFile(const std::string& path, int32_t retries,
                                    int32_t receiveWaitSeconds, bool logIt);

// Where the transport finds the file: "SerialSync.txt" in the data folder
// unless a test put another path.
std::string ThresholdsFilePath();
void SetThresholdsFilePath(const std::string& path);  // empty = the default

}  // namespace serial
