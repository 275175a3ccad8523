// CDropListCombo: a drop-list combo box with its own font and item height,
// whose list is as tall as its items need but no taller than the room above
// or below it on the desktop, and whose arrow keys open the list. It is
// bound to a combo of a dialog, which holds the items and the selection.
// Front-ends hand it the clicks and keys, and tell it where the closed
// control lies on the desktop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/graphics.h"

namespace platform::ui {

class CDropListCombo {
 public:
  // Binds to a combo; the dialog must outlive the binding. False when the
  // dialog has no combo of that id.
  bool Attach(Dialog& dialog, int id);

  // Appends an item: its index, or -1 when not bound.
  int AddItem(const std::string& text);
  // Opens or closes the list, fitting its height first.
  void ShowDropList(bool show);

  // The closed control's rectangle on the desktop.
  void SetScreenRect(const Rect& rect) { screenRect_ = rect; }

  // What the user does. The key handlers answer whether the key goes on
  // to the control's own handling.
  void OnLButtonDown();
  bool OnKeyDown(uint32_t key);
  bool OnKeyUp(uint32_t key);

  bool dropped() const { return dropped_; }
  // The height of a list item (0 until the font was measured), of the
  // selection field, and of the control with its list open.
  int itemHeight() const { return itemHeight_; }
  int selectionFieldHeight() const { return fieldHeight_; }
  int droppedHeight() const { return droppedHeight_; }
  // The font it sets on the control when it measures.
  static FontSpec Font();

 private:
  void MeasureFont();
  void FitList();

  Dialog* dialog_ = nullptr;
  int id_ = 0;
  Rect screenRect_;
  int itemHeight_ = 0;
  int fieldHeight_ = 0;
  int droppedHeight_ = 0;
  bool dropped_ = false;
};

}  // namespace platform::ui
