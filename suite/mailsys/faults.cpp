/*
 * Decides whether an operation should fail on purpose. FaultFor looks first in the map that
 * SetFault fills and then in the environment variable, and wraps the code it finds in a kFault
 * status.
 */
#include "suite/mailsys/faults.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace mailsys {
namespace {

// Guards gFaults, which any thread may set, clear or read through the functions below.
std::mutex gMutex;
std::map<Operation, uint32_t> gFaults;

// Indexed by the value of Operation, so the order must follow the enum.
constexpr std::string_view kNames[] = {"logon",     "logoff", "find", "read",
                                       "mark-read", "trash",  "send", "resolve"};

std::optional<uint32_t> FromEnvironment(Operation op) {
  const char* spec = std::getenv("TANDRY_MAIL_FAULTS");
  if (!spec) return std::nullopt;
  std::string_view rest(spec);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos || item.substr(0, eq) != OperationName(op)) continue;
    std::string digits(item.substr(eq + 1));
    char* end = nullptr;
    unsigned long code = std::strtoul(digits.c_str(), &end, 0);
    // Unusable items are skipped and the search goes on, so "read=x,read=17" gives 17. Base 0 also
    // takes hex: "read=0x11" is 17 too.
    if (digits.empty() || *end != '\0' || code == 0 || code > UINT32_MAX) continue;
    return static_cast<uint32_t>(code);
  }
  return std::nullopt;
}

}  // namespace

std::string_view OperationName(Operation op) {
  return kNames[static_cast<int>(op)];
}

void SetFault(Operation op, uint32_t code) {
  std::lock_guard lock(gMutex);
  gFaults[op] = code;
}

void ClearFaults() {
  std::lock_guard lock(gMutex);
  gFaults.clear();
}

std::optional<Status> FaultFor(Operation op) {
  std::optional<uint32_t> code;
  {
    std::lock_guard lock(gMutex);
    auto it = gFaults.find(op);
    if (it != gFaults.end()) code = it->second;
  }
  if (!code) code = FromEnvironment(op);
  if (!code) return std::nullopt;
  return Status{Error::kFault, *code,
                std::string("fault switch ") + std::string(OperationName(op))};
}

}  // namespace mailsys
