/*
 * Turns a row, its state and the reason for drawing into a fill, two texts and a focus mark.
 */
#include "manager/dialogs/conduit_list_box.h"

#include "platform/ui/front_end.h"

namespace custom {

using namespace platform::ui;

RowDrawing CConduitListBox::DrawItem(const ConduitRow* row, const Rect& rect, DrawAction action,
                                     bool selected, bool focused) {
  FrontEnd& frontEnd = CurrentFrontEnd();
  RowDrawing drawing;
  if (row && action != DrawAction::kFocusChanged) {
    drawing.fill = frontEnd.SysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const Colour text = frontEnd.SysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const int middle = rect.left + rect.width() / 2;
    drawing.texts.push_back({row->name, {rect.left + 2, rect.top, middle, rect.bottom}, text});
    drawing.texts.push_back({row->actionText, {middle, rect.top, rect.right, rect.bottom}, text});
  }
  // A selection change leaves the focus mark alone, so no mark is chosen.
  if (row && action == DrawAction::kSelectionChanged) return drawing;
  if (focused) {
    drawing.focus = FocusMark::kFocusRectangle;
  } else if (row && action == DrawAction::kEntire) {
    // Without focus, a row drawn whole gets a frame in its own fill colour, so no mark stands out
    // from the background.
    drawing.focus = FocusMark::kFrame;
    drawing.frame = frontEnd.SysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  }
  return drawing;
}

}  // namespace custom
