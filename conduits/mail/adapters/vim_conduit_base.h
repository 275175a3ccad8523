// What a VIM adapter keeps of a message's date: the packed date (year in
// bits 31-16, month 15-8, day 7-0) and packed time (hour 31-24, minute
// 23-16, second 15-8), both 0 for none.
#pragma once

#include <cstdint>
#include <ctime>

#include "conduits/mail/engine/mail_conduit.h"

class CVimConduitBase : public CMailConduit {
 public:
  CVimConduitBase(ConduitCallback callback, const ConduitRunInfo* info,
                  HLANG languageLibrary = nullptr);

  // The packed forms to a time (returned; 0 when the date has all bits set).
  int32_t ParseMailDate() override;
  int32_t FormatMailDate(time_t time) override;

  uint32_t packedDate = 0;
  uint32_t packedTime = 0;
};
