// A stop-watch that accumulates elapsed time over start, pause and resume and
// writes its readings to the sync log. It works only when its level has bit 4
// (0x10) set; otherwise every call but the constructor, SetLogLevel and
// operator= returns at once.
#pragma once

#include <cstdint>

#include "synclib/sync_export.h"

class SYNC_API CProfileClock {
 public:
  explicit CProfileClock(uint32_t level);
  CProfileClock(const CProfileClock&) = default;
  CProfileClock& operator=(const CProfileClock& other);  // copies every field

  void SetLogLevel(uint32_t level);
  // A non-empty text is written to the log as it stands.
  void StartClock(const char* text);
  void PauseClock(const char* text);
  void ResumeClock(const char* text);
  // Logs "<text> - <seconds> seconds" with the time accumulated.
  void EndClock(const char* text);

  enum State : uint32_t { kNotStarted = 0, kRunning = 1, kPaused = 2, kResumed = 3, kEnded = 4 };

  uint32_t m_ulStartTick = 0;  // process clock (ms) at the last start or resume
  uint32_t m_ulStopTick = 0;   // process clock (ms) at the last pause or end
  double m_dSeconds = 0;       // accumulated
  uint32_t m_ulState = kNotStarted;
  uint32_t m_ulLevel = 0;
};
static_assert(sizeof(CProfileClock) == 24);

inline constexpr uint32_t kDebugProfileClock = 0x10;
