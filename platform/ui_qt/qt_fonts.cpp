#include "platform/ui_qt/qt_fonts.h"

#include <QFontDatabase>
#include <QString>

namespace platform::ui_qt {

namespace {

constexpr uint8_t kPitchMask = 0x03;
constexpr uint8_t kFixedPitch = 0x01;
constexpr uint8_t kFamilyMask = 0xF0;
constexpr uint8_t kModernFamily = 0x30;  // constant stroke width, fixed or not
constexpr int kBoldFrom = 600;

// The dialogs' own font: 8 points at 96 dpi, as character height in pixels.
constexpr double kDialogCharPixels = 11.0;
// A cell height counts the leading above the characters as well.
constexpr double kCharsPerCell = 0.85;
// Below this the difference is the face's, not a wish for larger text.
constexpr double kClearlyLarger = 1.5;

// The faces the dialogs ask for by name that are fixed-pitch.
bool IsFixedFace(const std::string& face) {
  const QString name = QString::fromStdString(face).trimmed();
  for (const char* fixed :
       {"Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys", "Terminal"}) {
    if (name.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The height as a character height in pixels, 0 for "any".
double CharPixels(int height) {
  if (height < 0) return -static_cast<double>(height);
  return height * kCharsPerCell;
}

}  // namespace

bool IsFixedPitch(const ui::FontSpec& spec) {
  return IsFixedFace(spec.face) || (spec.pitchAndFamily & kPitchMask) == kFixedPitch ||
         (spec.pitchAndFamily & kFamilyMask) == kModernFamily;
}

QFont FontFor(const ui::FontSpec& spec) {
  QFont font = QFontDatabase::systemFont(IsFixedPitch(spec) ? QFontDatabase::FixedFont
                                                            : QFontDatabase::GeneralFont);
  const double ratio = CharPixels(spec.height) / kDialogCharPixels;
  if (ratio >= kClearlyLarger) {
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF() * ratio);
    } else if (font.pixelSize() > 0) {
      font.setPixelSize(static_cast<int>(font.pixelSize() * ratio + 0.5));
    }
  }
  font.setBold(spec.weight >= kBoldFrom);
  return font;
}

}  // namespace platform::ui_qt
