// A control's own font on the desktop: the model names a face and a pixel
// height as the dialogs were drawn for; here they become the desktop's own
// sans or fixed font at the size the user chose for it, so that the texts
// follow the system's font and scale with the screen.
#pragma once

#include <QFont>

#include "platform/ui/graphics.h"

namespace platform::ui_qt {

// Fixed pitch asked for by face name or by the pitch and family bits.
bool IsFixedPitch(const ui::FontSpec& spec);

// The system's general or fixed font; bold from weight 600; its point size
// kept unless the height is clearly larger than the dialogs' own font, which
// then scales it in proportion.
QFont FontFor(const ui::FontSpec& spec);

}  // namespace platform::ui_qt
