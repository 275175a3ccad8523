// Fault switches for tests: an operation made to fail with a chosen code.
// Set in process with SetFault, or for a whole process (the manager under an
// end-to-end test) through TANDRY_MAIL_FAULTS, e.g. "read=17,send=2"; the
// variable is read at each operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "suite/mailsys/status.h"

namespace mailsys {

enum class Operation { kLogon, kLogoff, kFind, kRead, kMarkRead, kTrash, kSend, kResolve };

std::string_view OperationName(Operation op);
void SetFault(Operation op, uint32_t code);
void ClearFaults();
// The switch for op, if one is set.
std::optional<Status> FaultFor(Operation op);

}  // namespace mailsys
