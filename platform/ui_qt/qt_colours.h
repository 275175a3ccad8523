// The desktop's colours as the model asks for them, and word to the model's
// dialogs when the desktop changes them.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "platform/ui/graphics.h"

class QColor;

namespace platform::ui_qt {

// Between the model's 0x00BBGGRR and Qt's colours.
ui::Colour ColourOf(const QColor& colour);
QColor QColourOf(ui::Colour colour);

// A system colour index (COLOR_WINDOW and the like) from the application's
// palette; none for an index the palette has no role for.
std::optional<ui::Colour> SystemColour(int index);

// Watches the application for a palette change and calls changed, once per
// change, from Qt's dispatch.
class PaletteWatch : public QObject {
 public:
  explicit PaletteWatch(std::function<void()> changed);
  ~PaletteWatch() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> changed_;
};

}  // namespace platform::ui_qt
