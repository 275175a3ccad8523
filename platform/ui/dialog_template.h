// A dialog template: the caption, controls and window style a dialog is
// built from, kept as data so that the texts stand in one place.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

struct TemplateControl {
  int id = 0;
  ControlKind kind = ControlKind::kStatic;
  const char* text = "";
  int iconId = 0;          // kIcon
  bool multiline = false;  // kEdit
  bool readOnly = false;   // kEdit
};

struct DialogTemplate {
  int id = 0;
  const char* caption = "";
  std::vector<TemplateControl> controls;
  bool systemModal = false;
  bool foreground = false;  // comes to the foreground when it opens
  int defaultButton = 1;    // IDOK
};

}  // namespace platform::ui
