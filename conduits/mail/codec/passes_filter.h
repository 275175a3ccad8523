// Whether a desktop message goes to the handheld under the run's filter. The
// mail engine calls it for every message of the desktop inbox.
#pragma once

#include <cstdint>

#include "conduits/mail/codec/filter.h"
#include "conduits/mail/store/message.h"

// 1: copy the message to the handheld; 0: do not.
int32_t PassesMailFilter(const CFilter& filter, const CMessage& message);
