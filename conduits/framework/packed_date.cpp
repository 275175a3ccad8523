/*
 * Converts between time values and the packed date word through the C library's local time. The
 * field functions handle the no-date value first and leave ordinary dates to the other two.
 */
#include "conduits/framework/packed_date.h"

#include <ctime>

#include "conduits/framework/conduit_codes.h"

namespace {

constexpr int kFirstYear = 1904;
// Seven year bits hold at most 127, which gives 2031.
constexpr int kLastYear = kFirstYear + 127;

}  // namespace

int32_t TimeToPackedDate(SyncTime time, uint16_t* word) {
  const time_t t = time;
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return kPackRecordFailed;
  const int year = local.tm_year + 1900;
  if (year < kFirstYear || year > kLastYear) return kPackRecordFailed;
  *word = static_cast<uint16_t>((year - kFirstYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  return 0;
}

int32_t PackedDateToTime(uint16_t word, SyncTime* time) {
  int year = kFirstYear + (word >> 9);
  int month = word >> 5 & 0x0F;
  const int day = word & 0x1F;
  int32_t result = 0;
  if (year < 1970) {
    year = 1970;
    result = kDateTranslated;
  }
  if (month == 0 || month > 12) month = 12;
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // Lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  local.tm_wday = -1;  // mktime's -1 is also a real time; this tells them apart
  const time_t t = mktime(&local);
  if (local.tm_wday == -1 || t < INT32_MIN || t > INT32_MAX) return kUnpackRecordFailed;
  *time = static_cast<SyncTime>(t);
  return result;
}

int32_t PackDateField(SyncTime time, uint16_t* word) {
  // 86399 is one second less than a day. This range is caught before TimeToPackedDate could refuse
  // its year.
  if (time >= maxDate - 86399 && time <= maxDate) {
    *word = kNoPackedDate;
    return 0;
  }
  return TimeToPackedDate(time, word);
}

int32_t UnpackDateField(uint16_t word, SyncTime* time) {
  // No real date packs to this word, as its month bits would be 15.
  if (word == kNoPackedDate) {
    *time = maxDate;
    return 0;
  }
  return PackedDateToTime(word, time);
}
