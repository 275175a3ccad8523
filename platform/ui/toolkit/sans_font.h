// The small sans-serif font that some windows give some of their texts and
// lists in place of the dialog's own.
#pragma once

#include "platform/ui/graphics.h"

namespace platform::ui {

inline FontSpec SmallSansFont() {
  return FontSpec{.face = "MS Sans Serif",
                  .height = -12,
                  .weight = 400,
                  .charSet = 0,           // ANSI
                  .outPrecision = 4,      // true-type
                  .clipPrecision = 0x20,  // true-type always
                  .quality = 0,
                  .pitchAndFamily = 0x20};  // swiss
}

}  // namespace platform::ui
