/*
 * Keeps four bitmap slots for a dialog's button and hands the whole set to the dialog after each
 * load. Binding publishes too, so loading and attaching may come in either order.
 */
#include "platform/ui/toolkit/bitmap_button.h"

namespace platform::ui {

bool CVornBitmapButton::Attach(Dialog& dialog, int id) {
  const Control* c = dialog.FindControl(id);
  if (!c || c->kind != ControlKind::kButton) return false;
  dialog_ = &dialog;
  id_ = id;
  Publish();
  return true;
}

bool CVornBitmapButton::Load(ButtonBitmap which) {
  std::optional<Bitmap> loaded = LoadMappedBitmap(module_, static_cast<int>(ids_[which]));
  if (!loaded) return false;
  bitmaps_[which] = *loaded;
  return true;
}

bool CVornBitmapButton::LoadBitmaps(HInstance module, uint32_t normal, uint32_t selected,
                                    uint32_t focus, uint32_t disabled) {
  module_ = module;
  ids_ = {normal, selected, focus, disabled};
  // Emptied first, so a bitmap that fails to load leaves its slot blank, not filled from the
  // previous call.
  bitmaps_ = {};
  bool result = Load(kNormalBitmap);
  if (result) {
    if (selected != 0 && !Load(kSelectedBitmap)) result = false;
    if (focus != 0 && !Load(kFocusBitmap)) result = false;
    if (disabled != 0 && !Load(kDisabledBitmap)) result = false;
  }
  // Published after a failure as well, so the dialog also drops the old bitmaps.
  Publish();
  return result;
}

void CVornBitmapButton::OnSysColorChange() {
  LoadBitmaps(module_, ids_[kNormalBitmap], ids_[kSelectedBitmap], ids_[kFocusBitmap],
              ids_[kDisabledBitmap]);
}

void CVornBitmapButton::Publish() {
  if (dialog_) dialog_->SetButtonBitmaps(id_, bitmaps_);
}

}  // namespace platform::ui
