/*
 * Supplies the registry's key names, the current user's store and the one routine that fills a
 * caller's buffer.
 */
#include "suite/condreg/registry_store.h"

#include <cstring>

#include "suite/condreg/condreg.h"

namespace condreg {

std::string CoreKey() {
  return std::string(platform::kSuiteKey) + "\\Core";
}

std::string ManagerKey() {
  return std::string(platform::kSuiteKey) + "\\Tandry Manager";
}

platform::SettingsStore& Store() {
  return platform::SettingsStore::ForCurrentUser();
}

int32_t CopyOut(std::string_view text, char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size < 1) return CONDREG_BAD_ARGUMENT;
  // At equality there is no room for the NUL: a text of 5 bytes with a size of 5 gives an empty
  // buffer and 6 written back.
  if (text.size() >= static_cast<size_t>(*size)) {
    buffer[0] = '\0';
    *size = text.size() < INT32_MAX ? static_cast<int32_t>(text.size() + 1) : INT32_MAX;
    return CONDREG_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  *size = static_cast<int32_t>(text.size() + 1);
  return CONDREG_OK;
}

}  // namespace condreg
