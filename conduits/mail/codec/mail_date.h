// The handheld mail record's date word, hour and minute, and the desktop's
// time value (seconds, local time of the process's TZ, 0 for none).
#pragma once

#include <cstdint>

struct MailRecordDate {
  uint16_t word = 0;  // year - 1904 in bits 15..9, month 8..5, day 4..0; 0: no date
  uint8_t hour = 0;
  uint8_t minute = 0;
};

// Word 0 is no date whatever hour and minute say. A year before 1970 reads as
// 1970, a month of 0 as January and above 12 as December, a day of 0 as the
// 1st; daylight saving as the system decides.
int32_t MailDateToTime(const MailRecordDate& date);
// Time 0, and a time whose local year the word cannot hold (before 1904 or
// after 2031), give no date.
MailRecordDate TimeToMailDate(int32_t time);
