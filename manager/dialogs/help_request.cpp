/*
 * Keeps the process's single help handler in a function-local static, built on first use, and
 * calls it.
 */
#include "manager/dialogs/help_request.h"

#include <utility>

namespace {
HelpHandler& Handler() {
  static HelpHandler handler;
  return handler;
}
}  // namespace

void SetHelpHandler(HelpHandler handler) {
  Handler() = std::move(handler);
}

void RequestHelp(uint32_t context) {
  if (Handler()) Handler()(context);
}
