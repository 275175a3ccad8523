/*
 * A stopwatch that sums the time between start or resume and pause or end, and writes optional log
 * lines. Start, pause, resume and end do nothing unless the level has the kDebugProfileClock bit,
 * so the bit should be set before StartClock.
 */
#include "synclib/profile_clock.h"

#include "suite/tdlog/tdlog.h"
#include "synclib/core/session.h"

namespace {

// Null or empty text means no line, so a clock can be operated silently up to EndClock, which logs
// regardless of its text.
void LogText(const char* text) {
  if (text != nullptr && text[0] != '\0') LogWriteLine(text, kLogPlain, 0);
}

}  // namespace

CProfileClock::CProfileClock(uint32_t level) : m_ulLevel(level) {}

CProfileClock& CProfileClock::operator=(const CProfileClock& other) {
  m_ulStartTick = other.m_ulStartTick;
  m_ulStopTick = other.m_ulStopTick;
  m_dSeconds = other.m_dSeconds;
  m_ulState = other.m_ulState;
  m_ulLevel = other.m_ulLevel;
  return *this;
}

void CProfileClock::SetLogLevel(uint32_t level) {
  m_ulLevel = level;
}

void CProfileClock::StartClock(const char* text) {
  if ((m_ulLevel & kDebugProfileClock) == 0) return;
  m_ulState = kRunning;
  m_ulStartTick = dbrelay::ProcessClockMs();
  m_dSeconds = 0;
  LogText(text);
}

void CProfileClock::PauseClock(const char* text) {
  if ((m_ulLevel & kDebugProfileClock) == 0) return;
  if (m_ulState != kRunning && m_ulState != kResumed) return;
  m_ulState = kPaused;
  m_ulStopTick = dbrelay::ProcessClockMs();
  // Ticks are milliseconds. Starting at 1000, pausing at 1500, resuming at 4000 and ending at 4250
  // gives 0.5 + 0.25 = 0.75 seconds.
  m_dSeconds += (m_ulStopTick - m_ulStartTick) * 0.001;
  LogText(text);
}

void CProfileClock::ResumeClock(const char* text) {
  if ((m_ulLevel & kDebugProfileClock) == 0) return;
  if (m_ulState != kPaused) return;
  m_ulState = kResumed;
  m_ulStartTick = dbrelay::ProcessClockMs();
  LogText(text);
}

void CProfileClock::EndClock(const char* text) {
  if ((m_ulLevel & kDebugProfileClock) == 0) return;
  // A paused clock has already added its last span, so adding again here would count the pause as
  // well.
  if (m_ulState == kRunning || m_ulState == kResumed) {
    m_ulStopTick = dbrelay::ProcessClockMs();
    m_dSeconds += (m_ulStopTick - m_ulStartTick) * 0.001;
  }
  m_ulState = kEnded;
  LogAddFormattedEntry(kLogPlain, 0, "%s - %3.3f seconds", text != nullptr ? text : "", m_dSeconds);
}
