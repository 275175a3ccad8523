// The handheld's 16-bit date word and its conversion to and from time values
// (local time, the process's TZ). Times are 32-bit; the conversions go through
// 64-bit time_t and a value that does not fit is a failure, never a wrap.
#pragma once

#include <cstdint>

#include "suite/rowtab21/rowtab21.h"  // maxDate
#include "synclib/sync_records.h"

// Bits 15..9 the year minus 1904, 8..5 the month, 4..0 the day.
inline constexpr uint16_t kNoPackedDate = 0xFFFF;

// 0 with *word set, or kPackRecordFailed when the local date lies outside
// 1904..2031 (nothing written).
int32_t TimeToPackedDate(SyncTime time, uint16_t* word);

// The date at 00:00 local time. 0; kDateTranslated when the year was before
// 1970 (*time is then in 1970); kUnpackRecordFailed when it does not convert.
// A month of 0 or above 12 is taken as 12; the day as stored (mktime carries
// an impossible day into the next month).
int32_t PackedDateToTime(uint16_t word, SyncTime* time);

// The rules both record codecs apply: the last day up to maxDate packs as no
// date, and no date unpacks as maxDate.
int32_t PackDateField(SyncTime time, uint16_t* word);
int32_t UnpackDateField(uint16_t word, SyncTime* time);
