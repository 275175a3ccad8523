/*
 * Answers the registry's version: 2, unless an environment variable holds a plain decimal number
 * from 0 to 65535.
 */
#include <cerrno>
#include <cstdlib>

#include "suite/condreg/condreg.h"

namespace {

constexpr uint16_t kVersion = 2;

}  // namespace

extern "C" uint16_t ConduitRegistryVersion() {
  const char* forced = std::getenv("TANDRY_TEST_CONDREG_VERSION");
  // The first-digit test keeps out blanks and signs that strtoul would take, as in "-1".
  if (forced != nullptr && *forced >= '0' && *forced <= '9') {
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(forced, &end, 10);
    if (errno == 0 && *end == '\0' && value <= 0xFFFF) return static_cast<uint16_t>(value);
  }
  return kVersion;
}
