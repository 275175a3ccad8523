// One control of a dialog, as the model keeps it: what a front-end shows and
// what the dialog's code reads back.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

enum class ControlKind {
  kStatic,    // a label or a text the program sets
  kButton,    // a push button: pressing it sends WM_COMMAND with its id
  kCheckBox,  // a button with a check state
  kEdit,      // a text the user may type
  kList,      // a list of items with one selection
  kCombo,     // a drop-list of items with one selection
};

struct Control {
  int id = 0;
  ControlKind kind = ControlKind::kStatic;
  std::string text;                // caption of a static or button, contents of an edit
  bool checked = false;            // check boxes
  std::vector<std::string> items;  // lists and combos
  int selection = -1;              // index into items, -1 for none
  bool enabled = true;
  bool visible = true;
};

}  // namespace platform::ui
