// This PC's identifier, as the handheld records its last-sync PC. It lives in
// the conduit registry; 0 never identifies a PC (on the handheld it means "no
// last-sync PC"), and kNoPcId means none.
#pragma once

#include <cstdint>

#include "suite/condreg/condreg.h"

namespace identity {

inline constexpr uint32_t kNoPcId = CONDREG_NO_PC_IDENTIFIER;

// The registry's identifier, or kNoPcId.
uint32_t ThisPcId();
// The registry's identifier; without one, a new one from NewPcId is stored
// first (and used even when it could not be stored).
uint32_t ThisPcIdOrNew();
// A random identifier from 1 to 32767, from the kernel's generator.
uint32_t NewPcId();
// The identifier NewPcId makes of one random word.
uint32_t PcIdFromRandom(uint32_t word);

}  // namespace identity
