/*
 * Converts between time_t and the packed date and time members, in local time, for adapters whose
 * library uses that form. Both directions work through packedDate and packedTime.
 */
#include "conduits/mail/adapters/vim_conduit_base.h"

#include <new>

#include "conduits/mail/codec/mail_codec.h"

CVimConduitBase::CVimConduitBase(ConduitCallback callback, const ConduitRunInfo* info,
                                 HLANG languageLibrary)
    : CMailConduit(callback, info, languageLibrary) {
  // The nothrow form of new leaves codec_ empty when its memory cannot be had, instead of
  // throwing.
  codec_.reset(new (std::nothrow) CMailRecordCodec());
}

int32_t CVimConduitBase::ParseMailDate() {
  if (packedDate == 0xFFFFFFFF || packedDate == 0) return 0;
  struct tm local {};
  // 0x07D1030F is 15 March 2001: the high half 0x07D1 is 2001, less 1900 gives 101; month 3
  // becomes 2, and the day stays 15.
  local.tm_year = static_cast<int>(packedDate >> 16) - 1900;
  local.tm_mon = static_cast<int>((packedDate >> 8) & 0xFF) - 1;
  local.tm_mday = static_cast<int>(packedDate & 0xFF);
  // A time with all bits set means no time of day, which leaves midnight.
  if (packedTime != 0xFFFFFFFF) {
    local.tm_hour = static_cast<int>(packedTime >> 24);
    local.tm_min = static_cast<int>((packedTime >> 16) & 0xFF);
    local.tm_sec = static_cast<int>((packedTime >> 8) & 0xFF);
  }
  // With -1, mktime works out itself whether daylight saving applied.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  return t == static_cast<time_t>(-1) ? 0 : static_cast<int32_t>(t);
}

int32_t CVimConduitBase::FormatMailDate(time_t time) {
  // Cleared first, so a time of 0 or a failed conversion leaves both at 0, which ParseMailDate
  // reads back as 0.
  packedDate = packedTime = 0;
  struct tm local {};
  if (time == 0 || localtime_r(&time, &local) == nullptr) return 0;
  packedDate = static_cast<uint32_t>(local.tm_year + 1900) << 16 |
               static_cast<uint32_t>(local.tm_mon + 1) << 8 | static_cast<uint32_t>(local.tm_mday);
  packedTime = static_cast<uint32_t>(local.tm_hour) << 24 |
               static_cast<uint32_t>(local.tm_min) << 16 | static_cast<uint32_t>(local.tm_sec) << 8;
  return 0;
}
