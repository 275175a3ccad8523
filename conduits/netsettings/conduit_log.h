// The network-settings conduit's run log: the problems of one run grouped
// under a heading and under the name of the file concerned, written to the
// suite's log. Creating it opens the run's section; Close ends it.
#pragma once

#include <cstdint>
#include <string>

#include "suite/vorncmn/vorncmn.h"

class CConduitLog {
 public:
  // Writes the section's opening line.
  CConduitLog(HLANG languageLibrary, uint32_t headingId, uint32_t closingId);
  virtual ~CConduitLog() = default;
  CConduitLog(const CConduitLog&) = delete;
  CConduitLog& operator=(const CConduitLog&) = delete;

  void SetDetail(bool on) { detail_ = on ? 1 : 0; }

  // Null: no current item. The item's line is written before the first
  // message under it.
  virtual void SetCurrentItem(const char* item);
  virtual void LogTextMessage(uint32_t stringId, const std::string& text, int32_t code);
  virtual void LogMessage(uint32_t stringId, int32_t code);
  virtual void WriteLogLine(const std::string& text, int32_t code);
  // False, with an empty text, when the string is missing.
  virtual bool LoadLogText(std::string& text, uint32_t stringId) const;

  // The closing text when nothing was written, then the section's end.
  void Close();

  // The first nonzero code a line reported; 0 = no error.
  int32_t errorCode() const { return errorCode_; }
  bool headingWritten() const { return headingWritten_ != 0; }

 private:
  HLANG instance_;
  int detail_ = 0;
  int headingWritten_ = 0;
  int hasCurrentItem_ = 0;
  int itemPending_ = 0;
  int32_t errorCode_ = 0;
  std::string heading_;
  std::string currentItem_;
  std::string closing_;
};
