// The templates of the manager's account, relay, profile, About and log
// dialogs, kept as data so that their texts stand in one place.
#pragma once

#include "platform/ui/dialog_template.h"
#include "platform/ui/graphics.h"

// Icons: the manager's own, the network prompts' and the system's warning.
enum : int {
  IDI_MANAGER = 1,
  IDI_NETWORK = 10010,
  IDI_SYSTEM_EXCLAMATION = 32515,
};

// Labels, icons and fixed texts that nobody addresses.
enum : int {
  IDC_FIXED_1 = -1,
  IDC_FIXED_2 = -2,
  IDC_FIXED_3 = -3,
};

// The help button of the users dialog.
inline constexpr int IDC_HELP_BUTTON = 57670;

// Null when the manager has no template of that id here.
const platform::ui::DialogTemplate* FindManagerTemplate(int id);

// The font the manager's dialog templates are drawn in.
platform::ui::FontSpec ManagerDialogFont();
