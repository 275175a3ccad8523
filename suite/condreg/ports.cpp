/*
 * Keeps one port name for each kind in the manager's section of the settings store. Reader and
 * writer both map the kind to a value name first, and a kind without one is a bad argument.
 */
#include <cstring>

#include "suite/condreg/condreg.h"
#include "suite/condreg/registry_store.h"

namespace {

// With its NUL the longest name fills 256 bytes.
constexpr size_t kMaxPortName = 255;

const char* ValueFor(int32_t kind) {
  switch (kind) {
    case CONDREG_PORT_DIRECT:
      return condreg::kDirectPortValue;
    case CONDREG_PORT_MODEM:
      return condreg::kModemPortValue;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int32_t GetPortName(int32_t kind, char* buffer, int32_t* size) {
  const char* value = ValueFor(kind);
  if (value == nullptr) {
    // CopyOut is not reached for an unknown kind, so the buffer is emptied here, provided it has
    // room for the NUL.
    if (buffer != nullptr && size != nullptr && *size > 0) buffer[0] = '\0';
    return CONDREG_BAD_ARGUMENT;
  }
  std::string name = condreg::Store().GetText(condreg::ManagerKey(), value, "");
  if (name.empty()) {
    // Copying an empty text checks the arguments, so a null buffer is still a bad argument; it
    // also sets *size to 1.
    int32_t copied = condreg::CopyOut("", buffer, size);
    return copied == CONDREG_OK ? CONDREG_NOT_FOUND : copied;
  }
  return condreg::CopyOut(name, buffer, size);
}

extern "C" int32_t SetPortName(int32_t kind, const char* name) {
  const char* value = ValueFor(kind);
  if (value == nullptr || name == nullptr) return CONDREG_BAD_ARGUMENT;
  size_t length = std::strlen(name);
  if (length == 0 || length > kMaxPortName) return CONDREG_BAD_ARGUMENT;
  return condreg::Store().SetText(condreg::ManagerKey(), value, name) ? CONDREG_OK
                                                                      : CONDREG_STORE_FAILED;
}
