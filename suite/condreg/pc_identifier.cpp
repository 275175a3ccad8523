/*
 * Keeps the PC identifier in the Core key, with two numbers that never count as one: the getter
 * reads a stored 0 or CONDREG_NO_PC_IDENTIFIER as none, while the setter refuses 0 and turns the
 * other into a delete.
 */
#include <cerrno>

#include "suite/condreg/condreg.h"
#include "suite/condreg/registry_store.h"

// A stored 0 or -1 (another program's write) is no identifier either.
extern "C" int32_t GetPcIdentifier(uint32_t* id) {
  if (id == nullptr) return CONDREG_BAD_ARGUMENT;
  const std::optional<uint32_t> stored =
      condreg::Store().GetNumber(condreg::CoreKey(), condreg::kPcIdentifierValue);
  if (!stored || *stored == 0 || *stored == CONDREG_NO_PC_IDENTIFIER) {
    *id = CONDREG_NO_PC_IDENTIFIER;
    return CONDREG_NOT_FOUND;
  }
  *id = *stored;
  return CONDREG_OK;
}

extern "C" int32_t SetPcIdentifier(uint32_t id) {
  if (id == 0) return CONDREG_BAD_ARGUMENT;
  platform::SettingsStore& store = condreg::Store();
  if (id == CONDREG_NO_PC_IDENTIFIER) {
    // Cleared so that the ENOENT test below cannot see a value left by an earlier call.
    errno = 0;
    return store.DeleteValue(condreg::CoreKey(), condreg::kPcIdentifierValue) || errno == ENOENT
               ? CONDREG_OK
               : CONDREG_STORE_FAILED;
  }
  return store.SetNumber(condreg::CoreKey(), condreg::kPcIdentifierValue, id)
             ? CONDREG_OK
             : CONDREG_STORE_FAILED;
}
