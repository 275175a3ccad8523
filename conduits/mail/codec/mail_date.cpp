/*
 * Converts between the record's packed date and desktop seconds through the C library's local
 * time, so the process's time zone affects both directions. Zero stands for no date and is also
 * the result when a conversion fails.
 */
#include "conduits/mail/codec/mail_date.h"

#include <climits>
#include <ctime>

namespace {

constexpr int kFirstYear = 1904;
constexpr int kLastYear = kFirstYear + 127;
constexpr int kEarliestYear = 1970;

}  // namespace

int32_t MailDateToTime(const MailRecordDate& date) {
  if (date.word == 0) return 0;
  int year = kFirstYear + (date.word >> 9);
  int month = date.word >> 5 & 0x0F;
  int day = date.word & 0x1F;
  if (year < kEarliestYear) year = kEarliestYear;
  if (month > 12) month = 12;
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = date.hour;
  local.tm_min = date.minute;
  local.tm_isdst = -1;
  local.tm_wday = -1;  // mktime's -1 is also a real time; this tells them apart
  // mktime carries a day past the month's end forward, so 31 April becomes 1 May.
  const time_t t = mktime(&local);
  if (local.tm_wday == -1 || t < INT32_MIN || t > INT32_MAX) return 0;
  return static_cast<int32_t>(t);
}

MailRecordDate TimeToMailDate(int32_t time) {
  MailRecordDate date;
  if (time == 0) return date;
  const time_t t = time;
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return date;
  const int year = local.tm_year + 1900;
  if (year < kFirstYear || year > kLastYear) return date;
  // 5 March 2024 packs as 120 << 9 | 3 << 5 | 5, which is 0xF065; the year check above keeps the
  // offset within seven bits.
  date.word =
      static_cast<uint16_t>((year - kFirstYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  date.hour = static_cast<uint8_t>(local.tm_hour);
  date.minute = static_cast<uint8_t>(local.tm_min);
  return date;
}
