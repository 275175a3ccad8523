/*
 * Converts dates between the 8-byte packet form, a struct of separate fields and a local calendar
 * time. Incoming bytes go through GetHandheldDate and then HandheldDateToTime; outgoing times take
 * TimeToHandheldDate and then PutHandheldDate. Zero stands for "no date" on the calendar side in
 * both directions.
 */
#include "synclib/core/handheld_date.h"

#include <ctime>
#include <limits>

#include "synclib/core/wire.h"

namespace dbrelay {

bool IsNoDate(const HandheldDateTime& date) {
  return date.year == 0 || (date.year == 1904 && date.month == 1 && date.day == 1);
}

int32_t HandheldDateToTime(const HandheldDateTime& date, SyncTime* time) {
  *time = 0;
  if (IsNoDate(date)) return 0;
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  // A month outside 1..12 becomes January. The other fields go in unchecked and mktime normalises
  // them: day 0 of March becomes the last day of February.
  tm.tm_mon = date.month >= 1 && date.month <= 12 ? date.month - 1 : 0;
  tm.tm_mday = date.day;
  tm.tm_hour = date.hour;
  tm.tm_min = date.minute;
  tm.tm_sec = date.second;
  // Let the zone rules decide whether summer time was in effect, so that a
  // date read and written back unchanged comes out as it went in.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // stays -1 only when mktime fails (-1 is also a valid time)
  std::time_t t = std::mktime(&tm);
  if (tm.tm_wday == -1) return -1;
  // A time_t outside the range of SyncTime is refused, since the cast below could not preserve it.
  if (t < std::numeric_limits<SyncTime>::min() || t > std::numeric_limits<SyncTime>::max()) {
    return -1;
  }
  *time = static_cast<SyncTime>(t);
  return 0;
}

int32_t TimeToHandheldDate(SyncTime time, HandheldDateTime* date) {
  if (time == 0) {
    // The pad byte stays the caller's: it is restored here, and the conversion below does not
    // assign it.
    uint8_t pad = date->pad;
    *date = HandheldDateTime{};
    date->pad = pad;
    return 0;
  }
  std::time_t t = time;
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return -1;
  date->year = static_cast<uint16_t>(tm.tm_year + 1900);
  date->month = static_cast<uint8_t>(tm.tm_mon + 1);
  date->day = static_cast<uint8_t>(tm.tm_mday);
  date->hour = static_cast<uint8_t>(tm.tm_hour);
  date->minute = static_cast<uint8_t>(tm.tm_min);
  date->second = static_cast<uint8_t>(tm.tm_sec);
  return 0;
}

void PutHandheldDate(uint8_t* at, const HandheldDateTime& date) {
  PutBe16(at, date.year);
  at[2] = date.month;
  at[3] = date.day;
  at[4] = date.hour;
  at[5] = date.minute;
  at[6] = date.second;
  at[7] = date.pad;
}

HandheldDateTime GetHandheldDate(const uint8_t* at) {
  return HandheldDateTime{ReadBe16(at), at[2], at[3], at[4], at[5], at[6], at[7]};
}

// The result code can be dropped because HandheldDateToTime zeroes its output before anything can
// fail.
SyncTime HandheldDateAsTime(const HandheldDateTime& date) {
  SyncTime t = 0;
  HandheldDateToTime(date, &t);
  return t;
}

}  // namespace dbrelay
