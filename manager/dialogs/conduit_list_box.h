// CConduitListBox: what one row of the Custom dialog's conduit list draws,
// as data a front-end renders. A row is the conduit's name in the left half
// and its action in the right half.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"

namespace custom {

// Why the row is drawn, as the owner-draw notice says.
enum class DrawAction { kEntire, kSelectionChanged, kFocusChanged };

struct TextRun {
  std::string text;
  platform::ui::Rect rect;  // one line, no prefix characters, transparent background
  platform::ui::Colour colour = 0;
  bool operator==(const TextRun&) const = default;
};

enum class FocusMark { kNone, kFocusRectangle, kFrame };

struct RowDrawing {
  std::optional<platform::ui::Colour> fill;  // the whole row, when drawn
  std::vector<TextRun> texts;
  FocusMark focus = FocusMark::kNone;
  platform::ui::Colour frame = 0;  // kFrame's colour
  bool operator==(const RowDrawing&) const = default;
};

struct ConduitRow {
  std::string name;
  std::string actionText;
};

class CConduitListBox {
 public:
  // row: null for an empty list (only the focus state is drawn). Colours
  // come from the current front-end.
  static RowDrawing DrawItem(const ConduitRow* row, const platform::ui::Rect& rect,
                             DrawAction action, bool selected, bool focused);
};

}  // namespace custom
