// One control of a dialog, as the model keeps it: what a front-end shows and
// what the dialog's code reads back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"

namespace platform::ui {

enum class ControlKind {
  kStatic,    // a label or a text the program sets
  kButton,    // a push button: pressing it sends WM_COMMAND with its id
  kCheckBox,  // a button with a check state
  kEdit,      // a text the user may type
  kList,      // a list of items with one selection
  kCombo,     // a drop-list of items with one selection
  kIcon,      // an icon resource
  kPicture,   // one frame of a strip bitmap
  kRadio,     // a choice among the radios next to it in control order (see Dialog::RadioGroup)
  kGroupBox,  // a caption framing the `enclosed` controls after it
  kProgress,  // a bar showing `position` within low..high
};

// What a picture control shows: frame `frame` of a horizontal strip of
// frameCount equal frames, each frameWidth by frameHeight pixels; the
// control is one frame large. No strip, or no frames: nothing is drawn.
struct Picture {
  Bitmap strip;
  int frameCount = 0;
  int frame = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  bool operator==(const Picture&) const = default;
};

// The pictures of a bitmap button, by state.
enum ButtonBitmap { kNormalBitmap, kSelectedBitmap, kFocusBitmap, kDisabledBitmap };

struct Control {
  int id = 0;
  ControlKind kind = ControlKind::kStatic;
  std::string text;                // caption of a static or button, contents of an edit
  bool checked = false;            // check boxes and radios
  std::vector<std::string> items;  // lists and combos
  int selection = -1;              // index into items, -1 for none
  bool enabled = true;
  bool visible = true;
  bool password = false;   // kEdit: its text is shown masked
  bool multiline = false;  // kEdit: lines of text, scrolled up and down
  bool readOnly = false;   // kEdit: shown and selectable, not typed into
  int iconId = 0;          // kIcon
  Picture picture;         // kPicture
  int enclosed = 0;        // kGroupBox: how many of the controls after it stand inside it
  int limit = 0;           // kEdit: the most bytes the user may type (0: no limit)
  // kProgress: where the bar stands within its range, low below high.
  int low = 0;
  int high = 100;
  int position = 0;
  std::array<Bitmap, 4>
      bitmaps;  // a button drawn from bitmaps, by ButtonBitmap; all empty otherwise
  std::optional<FontSpec> font;  // its own font; none: the dialog's
};

}  // namespace platform::ui
