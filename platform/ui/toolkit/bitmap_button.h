// CVornBitmapButton: the model of a push button drawn from up to four
// bitmaps (normal, selected, focus, disabled), loaded colour-mapped so that
// their light grey is the button face, and loaded again when the system
// colours change. It is bound to a button of a dialog, whose
// Control::bitmaps carry what the front-end draws; the button is the size
// of its normal bitmap.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/dialog.h"
#include "platform/ui/graphics.h"

namespace platform::ui {

class CVornBitmapButton {
 public:
  // Binds to a button; the dialog must outlive the binding. False when the
  // dialog has no button of that id.
  bool Attach(Dialog& dialog, int id);

  // Remembers module and ids, drops the current bitmaps and loads those
  // asked for (id not 0; the normal one always). False at once when the
  // normal or the disabled one fails; a failed selected or focus bitmap
  // gives false too, but loading goes on.
  bool LoadBitmaps(HInstance module, uint32_t normal, uint32_t selected = 0, uint32_t focus = 0,
                   uint32_t disabled = 0);
  // WM_SYSCOLORCHANGE: loads the remembered bitmaps again.
  void OnSysColorChange();

  const std::array<Bitmap, 4>& bitmaps() const { return bitmaps_; }

 private:
  bool Load(ButtonBitmap which);
  void Publish();

  Dialog* dialog_ = nullptr;
  int id_ = 0;
  HInstance module_ = nullptr;
  std::array<uint32_t, 4> ids_{};
  std::array<Bitmap, 4> bitmaps_{};
};

}  // namespace platform::ui
