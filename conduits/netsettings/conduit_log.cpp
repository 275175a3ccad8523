/*
 * Writes a run's messages to the suite's log, indented under a heading and, where one is set, a
 * current item. Heading and item lines are held back until a message needs them, so a run without
 * messages logs just the closing text between the section marks. The first nonzero code is kept
 * and decides how the section ends. The destructor does not end the section, so Close has to be
 * called.
 */
#include "conduits/netsettings/conduit_log.h"

#include "conduits/netsettings/netsettings_texts.h"
#include "suite/tdlog/tdlog.h"

namespace {
constexpr size_t kMaxLoadedText = 255;
}  // namespace

CConduitLog::CConduitLog(HLANG languageLibrary, uint32_t headingId, uint32_t closingId)
    : instance_(languageLibrary) {
  LoadLogText(heading_, headingId);
  LoadLogText(closing_, closingId);
  LogWriteLine("", kLogSectionStart, 0);
}

void CConduitLog::SetCurrentItem(const char* item) {
  hasCurrentItem_ = item != nullptr ? 1 : 0;
  // Set on each call, so naming the same item again writes its line again.
  itemPending_ = 1;
  currentItem_ = item != nullptr ? item : "";
}

void CConduitLog::LogTextMessage(uint32_t stringId, const std::string& text, int32_t code) {
  std::string message;
  LoadLogText(message, stringId);
  WriteLogLine(message + text, code);
}

void CConduitLog::LogMessage(uint32_t stringId, int32_t code) {
  std::string message;
  LoadLogText(message, stringId);
  WriteLogLine(message, code);
}

void CConduitLog::WriteLogLine(const std::string& text, int32_t code) {
  // Done before the activity is chosen, so the line that brings the first error is already written
  // as kLogDetail, like those after it.
  if (code != 0 && errorCode_ == 0) errorCode_ = code;
  const LogActivity activity = detail_ != 0 || errorCode_ != 0 ? kLogDetail : kLogPlain;
  if (headingWritten_ == 0) {
    LogWriteLine(heading_.c_str(), activity, 0);
    headingWritten_ = 1;
  }
  if (hasCurrentItem_ != 0) {
    if (itemPending_ != 0) {
      itemPending_ = 0;
      if (!currentItem_.empty()) LogWriteLine(("  " + currentItem_).c_str(), activity, 0);
    }
    // Without detail, an item's messages leave only its name in the log, though their codes still
    // count.
    if (detail_ != 0) LogWriteLine(("    " + text).c_str(), activity, 0);
  } else {
    LogWriteLine(("  " + text).c_str(), activity, 0);
  }
}

bool CConduitLog::LoadLogText(std::string& text, uint32_t stringId) const {
  text = NetSettingsText(instance_, stringId);
  if (text.size() > kMaxLoadedText) text.resize(kMaxLoadedText);
  return !text.empty();
}

void CConduitLog::Close() {
  if (headingWritten_ == 0) LogWriteLine(closing_.c_str(), kLogPlain, 0);
  LogWriteLine("", errorCode_ != 0 ? kLogSectionEndError : kLogSectionEndOk, 0);
}
