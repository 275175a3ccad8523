// The pictures of the bitmaps: the model names what each shows ("desktop",
// "sync", ...) and this paints it as a vector pictogram, sharp at any
// device pixel ratio. The application's own icon is drawn the same way.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/graphics.h"

namespace platform::ui_qt {

// The whole bitmap as one picture, on its grey-mapped background (light
// grey when it is not mapped). Empty for no bitmap or an empty size.
QPixmap DrawBitmap(const ui::Bitmap& bitmap, qreal devicePixelRatio);

// The current frame of a picture control's strip, one frame large. Empty
// when the picture has no strip or no frames.
QPixmap DrawPictureFrame(const ui::Picture& picture, qreal devicePixelRatio);

// Frame `frame` of `frameCount` of the named picture, `size` logical pixels
// large. A name without a picture of its own gets a neutral framed
// placeholder, never nothing.
QPixmap DrawArt(const std::string& art, QSize size, int frame, int frameCount,
                const QColor& background, qreal devicePixelRatio);

// Whether the name has a picture of its own.
bool HasArt(const std::string& art);

// The application's icon, a handheld with sync arrows, on a transparent
// background: one size, and the set of sizes for windows and the tray.
inline constexpr const char* kApplicationArt = "application";
QPixmap DrawApplicationIcon(int size, qreal devicePixelRatio);
QIcon ApplicationIcon();

}  // namespace platform::ui_qt
