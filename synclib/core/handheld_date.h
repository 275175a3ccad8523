// The handheld's 8-byte date inside packets, and its conversion to and from
// calendar time as local time (the process's TZ).
#pragma once

#include <cstdint>

#include "synclib/sync_records.h"

namespace dbrelay {

struct HandheldDateTime {
  uint16_t year;  // host order here; 0 = no date
  uint8_t month;  // 1..12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t pad;
};

inline constexpr uint32_t kHandheldDateSize = 8;

// Year 0, or 1 January 1904 at any hour, is no date.
bool IsNoDate(const HandheldDateTime& date);

// 0, or -1 with *time 0 when the date cannot be converted. No date gives 0.
int32_t HandheldDateToTime(const HandheldDateTime& date, SyncTime* time);
// 0, or -1 with nothing written. Time 0 is no date: the all-zero date.
int32_t TimeToHandheldDate(SyncTime time, HandheldDateTime* date);

// The wire form (year big-endian).
void PutHandheldDate(uint8_t* at, const HandheldDateTime& date);
HandheldDateTime GetHandheldDate(const uint8_t* at);

// A handheld date as a calendar time; 0 for no date and for a date that does
// not convert.
SyncTime HandheldDateAsTime(const HandheldDateTime& date);

}  // namespace dbrelay
