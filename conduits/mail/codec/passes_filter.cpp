#include "conduits/mail/codec/passes_filter.h"

int32_t PassesMailFilter(const CFilter& filter, const CMessage& /*message*/) {
  return filter.mode == kFilterAllMail ? 1 : 0;
}
