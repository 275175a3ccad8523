/*
 * Cuts a strip into equal frames and passes the dialog a fresh picture whenever the strip or the
 * frame changes. Before binding, changes are only stored, and Attach publishes them.
 */
#include "platform/ui/toolkit/bmp_ctrl.h"

namespace platform::ui {

bool CBmpCtrl::Attach(Dialog& dialog, int id) {
  const Control* c = dialog.FindControl(id);
  if (!c || c->kind != ControlKind::kPicture) return false;
  dialog_ = &dialog;
  id_ = id;
  Publish();
  return true;
}

void CBmpCtrl::SetBitmap(const Bitmap* strip, int frameCount) {
  strip_ = strip;
  frameCount_ = frameCount;
  frame_ = 0;
  if (strip_ && strip_->id != 0 && frameCount_ > 0) {
    frameWidth_ = strip_->width / frameCount_;
    frameHeight_ = strip_->height;
  } else {
    frameWidth_ = 0;
    frameHeight_ = 0;
  }
  Publish();
}

bool CBmpCtrl::SetFrame(int frame, bool /*repaintNow*/) {
  // A count of 0 or less refuses even frame 0, as after SetBitmap(nullptr, 0).
  if (frame < 0 || frame >= frameCount_) return false;
  frame_ = frame;
  Publish();
  return true;
}

void CBmpCtrl::Publish() {
  if (!dialog_) return;
  Picture p;
  if (strip_) p.strip = *strip_;
  p.frameCount = frameCount_;
  p.frame = frame_;
  p.frameWidth = frameWidth_;
  p.frameHeight = frameHeight_;
  dialog_->SetPicture(id_, p);
}

}  // namespace platform::ui
