// CBmpCtrl: the model of an animated picture control. Its bitmap is a
// horizontal strip of equal frames; the control is one frame large and
// shows one frame at a time. It is bound to a picture control of a dialog,
// whose Control::picture carries what the front-end draws.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/graphics.h"

namespace platform::ui {

class CBmpCtrl {
 public:
  // Binds to a kPicture control; the dialog must outlive the binding. False
  // when the dialog has no picture control of that id.
  bool Attach(Dialog& dialog, int id);

  // Shows frame 0 of strip (not owned; null for none) cut into frameCount
  // frames. Without a strip or frames the frame size is 0 and nothing is drawn.
  void SetBitmap(const Bitmap* strip, int frameCount);
  // False, changing nothing, for a frame outside 0 to frameCount - 1. The
  // front-end is told of the change either way; repaintNow asks it to draw
  // at once rather than at its next paint.
  bool SetFrame(int frame, bool repaintNow);

  const Bitmap* bitmap() const { return strip_; }
  int frameCount() const { return frameCount_; }
  int frame() const { return frame_; }
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }

 private:
  void Publish();

  Dialog* dialog_ = nullptr;
  int id_ = 0;
  const Bitmap* strip_ = nullptr;
  int frameCount_ = 0;
  int frame_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
};

}  // namespace platform::ui
