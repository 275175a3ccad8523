/*
 * Keeps the flag in the Core key, where each successful call overwrites the one before.
 */
#include "suite/condreg/condreg.h"
#include "suite/condreg/registry_store.h"

extern "C" int32_t ConduitRegistryOnSwitch(int32_t flag) {
  return condreg::Store().SetNumber(condreg::CoreKey(), condreg::kSwitchValue, flag != 0 ? 1 : 0)
             ? CONDREG_OK
             : CONDREG_STORE_FAILED;
}
