// The Custom command's link between the Custom dialog and the application.
#pragma once

#include <cstdint>

#include "manager/app/tandry_app.h"
#include "manager/dialogs/custom_dialog.h"

namespace app {

// The Custom dialog for the account with that id (0: the current account,
// else the last user, else the first); the user database is saved and the
// notifier libraries told afterwards. Answers as ::RunCustomDialog does.
int RunCustomDialog(CTandryApp& app, uint32_t accountId);

}  // namespace app
