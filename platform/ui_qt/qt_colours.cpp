/*
 * Converts colours both ways between the model and Qt, looks system colour indices up in the
 * application's palette, and calls back when that palette changes.
 */
#include "platform/ui_qt/qt_colours.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QPalette>

namespace platform::ui_qt {

namespace {

std::optional<QPalette::ColorRole> RoleOf(int index) {
  switch (index) {
    case ui::COLOR_WINDOW:
      return QPalette::Base;
    case ui::COLOR_WINDOWTEXT:
      return QPalette::Text;
    case ui::COLOR_HIGHLIGHT:
      return QPalette::Highlight;
    case ui::COLOR_HIGHLIGHTTEXT:
      return QPalette::HighlightedText;
    case ui::COLOR_BTNFACE:
      return QPalette::Button;
    default:
      return std::nullopt;
  }
}

}  // namespace

ui::Colour ColourOf(const QColor& c) {
  // Red takes the lowest byte, so (212, 208, 200) becomes 0xC8D0D4; alpha is dropped.
  return static_cast<ui::Colour>(c.red()) | (static_cast<ui::Colour>(c.green()) << 8) |
         (static_cast<ui::Colour>(c.blue()) << 16);
}

QColor QColourOf(ui::Colour c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

std::optional<ui::Colour> SystemColour(int index) {
  const std::optional<QPalette::ColorRole> role = RoleOf(index);
  if (!role) return std::nullopt;
  // The Active group is named so that the answer does not depend on the palette's current group.
  return ColourOf(QApplication::palette().color(QPalette::Active, *role));
}

PaletteWatch::PaletteWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  qApp->installEventFilter(this);
}

PaletteWatch::~PaletteWatch() {
  // qApp is null once the application object is gone, and there is nothing to remove the filter
  // from then.
  if (qApp) qApp->removeEventFilter(this);
}

bool PaletteWatch::eventFilter(QObject* watched, QEvent* event) {
  // Every widget hears the change too; the application's own event is the one.
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) changed_();
  // The base returns false, so the application still handles the event.
  return QObject::eventFilter(watched, event);
}

}  // namespace platform::ui_qt
