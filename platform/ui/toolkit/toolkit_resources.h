// The resources of the dialog toolkit: its dialog templates, its texts and
// the bitmaps of the progress window, kept here in one place (templates in
// toolkit_resources.cpp, texts in toolkit_strings.inc) so that a language
// library can carry them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/graphics.h"

namespace platform::ui {

// Dialog templates.
enum : int {
  IDD_PROGRESS = 10014,
  IDD_INTERRUPTED = 10019,  // the problem dialog after an interrupted operation
  IDD_PROBLEM = 20034,      // the problem dialog after messages in the log
};

// Controls of those templates.
enum : int {
  IDC_PROGRESS_RIGHT = 389,
  IDC_PROGRESS_BUTTON = 1045,
  IDC_PROGRESS_STATUS = 10030,
  IDC_PROGRESS_USER = 10031,
  IDC_VIEW_LOG = 10032,
  IDC_PROGRESS_LEFT = 10033,
  IDC_PROGRESS_MIDDLE = 10035,
  // Labels, the icon and fixed texts, which nobody addresses.
  IDC_UNNAMED_1 = -1,
  IDC_UNNAMED_2 = -2,
};

// Texts.
enum : uint32_t {
  IDS_PASTE_TRUNCATED = 317,
  IDS_DISMISS_COUNTDOWN = 61544,
};

// Bitmaps of the program's own module.
enum : int {
  IDB_PROGRESS_BUTTON = 165,
  IDB_PROGRESS_LEFT = 10015,
  IDB_PROGRESS_MIDDLE = 10018,
  IDB_PROGRESS_RIGHT = 10020,
};

// The manager's title: its section of the settings and the caption of its boxes.
inline constexpr const char* kManagerTitle = "Tandry Manager";

// Null when the toolkit has no template of that id.
const DialogTemplate* FindDialogTemplate(int id);
// Empty when the toolkit has no text of that id.
std::string ToolkitString(uint32_t id);
// The module that holds the toolkit's bitmaps.
HInstance ToolkitModule();

}  // namespace platform::ui
