/*
 * Paints pictures from vector shapes instead of loading image files. DrawArt makes the pixmap,
 * fits a square of 100 units into it and calls the painter function that kArt lists under the
 * picture's name, or the placeholder when there is none. The other drawing functions end in
 * DrawArt and differ in the size, frame and background they pass. Most painters are put together
 * from shared shapes, such as the desktop, the handheld and the arrows, placed in those units.
 */
#include "platform/ui_qt/bitmap_art.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui_qt/qt_colours.h"

namespace platform::ui_qt {

namespace {

// Every picture is drawn in a box of 100 by 100 units, centred in the
// bitmap and as large as fits.
constexpr qreal kUnits = 100;

const QColor kOutline(38, 42, 50);
const QColor kDesktopCase(226, 222, 208);
const QColor kScreenDark(44, 62, 92);
const QColor kScreenLit(120, 190, 245);
const QColor kHandheldCase(72, 80, 96);
const QColor kLcdDark(122, 140, 112);
const QColor kLcdLit(186, 222, 164);
const QColor kToHandheld(36, 108, 214);  // desktop to handheld
const QColor kToDesktop(34, 150, 72);    // handheld to desktop
const QColor kStop(204, 40, 40);
const QColor kPackage(184, 134, 74);

// Which frame of a strip to paint. DrawArt keeps index between 0 and count - 1, so painters need
// not check it.
struct Frame {
  int index = 0;
  int count = 1;
  // Odd frames count as the second one; a picture drawn on its own is frame 0 and so shows its
  // unlit state.
  bool second() const { return index % 2 == 1; }
};

using Painter = void (*)(QPainter&, Frame);

// Widths are in picture units and scale with the bitmap: 2.5 units come to 1.2 pixels in a picture
// 48 pixels high and wide.
QPen Outline(qreal width = 2.5) {
  return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A text line on a screen, a lit screen's sign of life.
void DrawScreenLines(QPainter& p, const QRectF& screen, const QColor& colour, int lines) {
  p.setPen(QPen(colour, std::max(1.5, screen.height() / 10), Qt::SolidLine, Qt::RoundCap));
  // One gap more than there are lines leaves the same space above the first line as below the
  // last.
  const qreal step = screen.height() / (lines + 1);
  for (int i = 1; i <= lines; ++i) {
    const qreal y = screen.top() + step * i;
    // Alternating insets give the lines a ragged right edge, like text.
    const qreal inset = screen.width() * (i % 2 ? 0.15 : 0.25);
    p.drawLine(QPointF(screen.left() + screen.width() * 0.15, y),
               QPointF(screen.right() - inset, y));
  }
}

void DrawDesktop(QPainter& p, const QRectF& r, bool lit) {
  const QRectF monitor(r.left(), r.top(), r.width(), r.height() * 0.72);
  // The border takes 9% of the width on all four sides, so that it is equally thick all round:
  // 7.56 units for a width of 84.
  const QRectF screen =
      monitor.adjusted(r.width() * 0.09, r.width() * 0.09, -r.width() * 0.09, -r.width() * 0.09);
  const qreal neckTop = monitor.bottom();
  const qreal baseTop = r.top() + r.height() * 0.86;
  const QPolygonF neck{QPointF(r.center().x() - r.width() * 0.09, neckTop),
                       QPointF(r.center().x() + r.width() * 0.09, neckTop),
                       QPointF(r.center().x() + r.width() * 0.15, baseTop),
                       QPointF(r.center().x() - r.width() * 0.15, baseTop)};
  const QRectF base(r.left() + r.width() * 0.18, baseTop, r.width() * 0.64, r.bottom() - baseTop);
  p.setPen(Outline());
  p.setBrush(kDesktopCase);
  // Neck and base come before the monitor, whose case then covers the upper edge of the neck.
  p.drawPolygon(neck);
  p.drawRoundedRect(base, 2, 2);
  p.drawRoundedRect(monitor, r.width() * 0.06, r.width() * 0.06);
  p.setBrush(lit ? kScreenLit : kScreenDark);
  p.setPen(Outline(1.5));
  p.drawRect(screen);
  if (lit) DrawScreenLines(p, screen, Qt::white, 3);
}

void DrawHandheld(QPainter& p, const QRectF& r, bool lit) {
  const qreal w = r.width();
  p.setPen(Outline());
  p.setBrush(kHandheldCase);
  p.drawRoundedRect(r, w * 0.18, w * 0.18);
  // Corners, margins and buttons are measured from the width, so they keep their shape in a taller
  // case; only the screen's height and the button row follow the height.
  const QRectF screen(r.left() + w * 0.14, r.top() + w * 0.16, w * 0.72, r.height() * 0.55);
  p.setPen(Outline(1.5));
  p.setBrush(lit ? kLcdLit : kLcdDark);
  p.drawRect(screen);
  if (lit) DrawScreenLines(p, screen, kOutline, 4);
  // The row of application buttons under the screen.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(196, 202, 214));
  const qreal y = (screen.bottom() + r.bottom()) / 2;
  const qreal radius = w * 0.07;
  for (int i = 0; i < 4; ++i) {
    // Centres at 0.2, 0.4, 0.6 and 0.8 of the width keep the row symmetrical.
    p.drawEllipse(QPointF(r.left() + w * (0.2 + 0.2 * i), y), radius, radius);
  }
}

void DrawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width) {
  const QLineF line(from, to);
  // The two points must differ, since the distance between them is the divisor.
  const QPointF along = (to - from) / line.length();
  const QPointF across(-along.y(), along.x());
  // Half the head's breadth; its length is 1.5 times this. A width of 9 gives a head 28.8 broad
  // and 21.6 long.
  const qreal head = width * 1.6;
  const QPointF base = to - along * head * 1.5;
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
  // The shaft runs half a unit into the head, so that no seam shows between them.
  p.drawLine(from, base + along * 0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(QPolygonF{to, base + across * head, base - across * head});
}

// An arc of a circle ending in an arrow head, counter-clockwise from `start`
// degrees over `sweep` degrees.
void DrawArcArrow(QPainter& p, QPointF centre, qreal radius, qreal start, qreal sweep,
                  const QColor& colour, qreal width) {
  const auto at = [&](qreal degrees) {
    const qreal a = degrees * std::numbers::pi / 180;
    // The sine is negated because y grows downwards while the angles, like those of arcTo, run
    // counter-clockwise.
    return centre + QPointF(std::cos(a), -std::sin(a)) * radius;
  };
  // The angle the arc stops short of the tip: width 6 on radius 16 gives 10.8 / 16 radians, about
  // 38.7 degrees. The sweep must be larger than this, or the arc would run backwards.
  const qreal headDegrees = width * 1.8 / radius * 180 / std::numbers::pi;
  QPainterPath arc(at(start));
  arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start,
            sweep - headDegrees);
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  const qreal end = (start + sweep) * std::numbers::pi / 180;
  const QPointF tip = at(start + sweep);
  // The direction of travel at the tip. The head reaches back 2.2 widths along it, more than the
  // 1.8 cut from the arc, so the two overlap.
  const QPointF tangent(-std::sin(end), -std::cos(end));
  const QPointF across(-tangent.y(), tangent.x());
  const QPointF base = tip - tangent * width * 2.2;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(QPolygonF{tip, base + across * width * 1.5, base - across * width * 1.5});
}

// The red sign of nothing happening, over whatever is below it.
void DrawNoEntry(QPainter& p, QPointF centre, qreal radius) {
  p.setPen(QPen(kStop, radius * 0.28));
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(centre, radius, radius);
  // The bar's ends lie 0.7 times the root of 2, about 0.99 of the radius, from the centre, so it
  // meets the ring.
  const qreal d = radius * 0.7;
  p.drawLine(centre + QPointF(-d, d), centre + QPointF(d, -d));
}

// The two sides a choice of action is about: the desktop on the left, the
// handheld on the right, the band above them free for what goes between.
void DrawBothSides(QPainter& p) {
  // Both stand on y = 96, and the taller one starts at 36, which leaves the band above that height
  // free.
  DrawDesktop(p, QRectF(4, 40, 50, 56), false);
  DrawHandheld(p, QRectF(66, 36, 30, 60), false);
}

const QPointF kBandLeft(8, 18);
const QPointF kBandRight(92, 18);
// At this width a head spans 14.4 units either side of y = 18, from 3.6 to 32.4, and stays clear
// of the handheld at 36.
constexpr qreal kBandArrow = 9;

void PaintDesktop(QPainter& p, Frame f) {
  DrawDesktop(p, QRectF(8, 10, 84, 82), f.second());
}

void PaintHandheld(QPainter& p, Frame f) {
  DrawHandheld(p, QRectF(28, 6, 44, 88), f.second());
}

// Data on its way: a head of dots that moves one step further each frame,
// its trail fading behind it, between two marks for the two ends.
void PaintTransfer(QPainter& p, Frame f) {
  const qreal left = 12;
  const qreal right = 88;
  const qreal y = 50;
  p.setPen(QPen(QColor(96, 104, 120), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(left - 6, y - 16), QPointF(left - 6, y + 16));
  p.drawLine(QPointF(right + 6, y - 16), QPointF(right + 6, y + 16));
  // Twelve frames give 76 / 11, about 6.9 units a step. The lower bound of 1 avoids dividing by
  // zero for a single frame.
  const qreal step = (right - left) / std::max(f.count - 1, 1);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 156, 168));
  for (int i = 0; i < f.count; ++i) p.drawEllipse(QPointF(left + step * i, y), 2.5, 2.5);
  // Oldest dot first, so that the full-size head is painted over its trail. The radius goes from
  // 4.5 to 9 and the alpha from 90 to 255.
  for (int trail = 3; trail >= 0; --trail) {
    const int at = f.index - trail;
    // The first frames have a shorter trail, as it does not wrap round from the far end.
    if (at < 0) continue;
    QColor c = kToHandheld;
    c.setAlpha(255 - trail * 55);
    p.setBrush(c);
    const qreal r = 9 - trail * 1.5;
    p.drawEllipse(QPointF(left + step * at, y), r, r);
  }
}

void PaintCancel(QPainter& p, Frame) {
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees puts flat edges, not corners, at the top, bottom and sides.
    const qreal a = (22.5 + 45 * i) * std::numbers::pi / 180;
    octagon << QPointF(50 + 44 * std::cos(a), 50 + 44 * std::sin(a));
  }
  p.setPen(Outline());
  p.setBrush(kStop);
  p.drawPolygon(octagon);
  p.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 32), QPointF(68, 68));
  p.drawLine(QPointF(68, 32), QPointF(32, 68));
}

void PaintSync(QPainter& p, Frame) {
  DrawBothSides(p);
  // Shifted 8 units up and down and only 6 wide, the two arrows together span 0.4 to 35.6 and
  // still fit the band.
  DrawArrow(p, kBandLeft - QPointF(0, 8), kBandRight - QPointF(0, 8), kToHandheld, 6);
  DrawArrow(p, kBandRight + QPointF(0, 8), kBandLeft + QPointF(0, 8), kToDesktop, 6);
}

void PaintDesktopOverwrites(QPainter& p, Frame) {
  DrawBothSides(p);
  DrawArrow(p, kBandLeft, kBandRight, kToHandheld, kBandArrow);
}

void PaintHandheldOverwrites(QPainter& p, Frame) {
  DrawBothSides(p);
  DrawArrow(p, kBandRight, kBandLeft, kToDesktop, kBandArrow);
}

void PaintDoNothing(QPainter& p, Frame) {
  DrawBothSides(p);
  DrawNoEntry(p, QPointF(50, 18), 14);
}

void PaintInstall(QPainter& p, Frame) {
  // A box seen from the front and above, an arrow going into it.
  const QPolygonF top{QPointF(14, 52), QPointF(70, 52), QPointF(88, 40), QPointF(32, 40)};
  // The three faces share the corner (70, 52), and this one ends at 94 like the front, so they
  // have to be moved together.
  const QPolygonF side{QPointF(70, 52), QPointF(88, 40), QPointF(88, 80), QPointF(70, 94)};
  const QRectF front(14, 52, 56, 42);
  p.setPen(Outline());
  p.setBrush(kPackage.lighter(120));
  p.drawPolygon(top);
  p.setBrush(kPackage.darker(120));
  p.drawPolygon(side);
  p.setBrush(kPackage);
  p.drawRect(front);
  p.setPen(QPen(kPackage.darker(150), 3));
  p.drawLine(QPointF(42, 56), QPointF(42, 90));
  // Painted last, with its tip at 58, below the front's upper edge at 52, so that it seems to
  // enter the box.
  DrawArrow(p, QPointF(52, 4), QPointF(52, 58), kToDesktop, 12);
}

void PaintApplication(QPainter& p, Frame) {
  DrawHandheld(p, QRectF(14, 4, 46, 88), true);
  const QPointF centre(72, 70);
  p.setPen(Outline(2));
  p.setBrush(QColor(250, 250, 250));
  p.drawEllipse(centre, 26, 26);
  // The arcs cover 20 to 160 and 200 to 340 degrees, which leaves a gap of 40 degrees after each
  // head.
  DrawArcArrow(p, centre, 16, 20, 140, kToHandheld, 6);
  DrawArcArrow(p, centre, 16, 200, 140, kToDesktop, 6);
}

void PaintPlaceholder(QPainter& p, Frame) {
  p.setPen(QPen(QColor(112, 112, 112), 2, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(8, 8, 84, 84));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 150, 150));
  p.drawRect(QRectF(40, 40, 20, 20));
}

struct Art {
  const char* name;
  Painter paint;
};

constexpr Art kArt[] = {
    {"desktop", PaintDesktop},
    {"handheld", PaintHandheld},
    {"transfer", PaintTransfer},
    {"cancel", PaintCancel},
    {"sync", PaintSync},
    {"desktop-overwrites", PaintDesktopOverwrites},
    {"handheld-overwrites", PaintHandheldOverwrites},
    {"do-nothing", PaintDoNothing},
    {"install", PaintInstall},
    {kApplicationArt, PaintApplication},
};

// Names must match exactly, including case. Null means unknown, which HasArt reports and DrawArt
// answers with the placeholder.
Painter PainterOf(const std::string& art) {
  for (const Art& a : kArt) {
    if (art == a.name) return a.paint;
  }
  return nullptr;
}

QColor BackgroundOf(const ui::Bitmap& bitmap) {
  return QColourOf(bitmap.greyDrawnAs.value_or(ui::kLightGrey));
}

}  // namespace

QPixmap DrawArt(const std::string& art, QSize size, int frame, int frameCount,
                const QColor& background, qreal devicePixelRatio) {
  if (size.isEmpty()) return {};
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // The pixmap holds device pixels while painting stays in logical ones: 48 by 45 at a ratio of
  // 1.5 makes 72 by 68. The ratio has to be set before the painter opens on the pixmap.
  QPixmap pixmap(QSize(qRound(size.width() * dpr), qRound(size.height() * dpr)));
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(background);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the scale and the rest becomes margin: 48 by 45 gives 0.45, with 1.5
  // units of logical space left and right.
  const qreal scale = std::min(size.width(), size.height()) / kUnits;
  p.translate((size.width() - kUnits * scale) / 2, (size.height() - kUnits * scale) / 2);
  p.scale(scale, scale);
  const Painter paint = PainterOf(art);
  // At least 1, because clamp needs its lower bound not above its upper one. A frame past the end
  // shows the last.
  const int count = std::max(frameCount, 1);
  (paint ? paint : PaintPlaceholder)(p, Frame{std::clamp(frame, 0, count - 1), count});
  return pixmap;
}

bool HasArt(const std::string& art) {
  return PainterOf(art) != nullptr;
}

QPixmap DrawBitmap(const ui::Bitmap& bitmap, qreal devicePixelRatio) {
  if (bitmap.id == 0) return {};
  // Drawn as frame 0 of 1, so even a strip comes out as one picture over its whole size.
  return DrawArt(bitmap.art, QSize(bitmap.width, bitmap.height), 0, 1, BackgroundOf(bitmap),
                 devicePixelRatio);
}

QPixmap DrawPictureFrame(const ui::Picture& picture, qreal devicePixelRatio) {
  if (picture.strip.id == 0 || picture.frameCount <= 0) return {};
  return DrawArt(picture.strip.art, QSize(picture.frameWidth, picture.frameHeight), picture.frame,
                 picture.frameCount, BackgroundOf(picture.strip), devicePixelRatio);
}

QPixmap DrawApplicationIcon(int size, qreal devicePixelRatio) {
  return DrawArt(kApplicationArt, QSize(size, size), 0, 1, Qt::transparent, devicePixelRatio);
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Each size is painted afresh rather than scaled from another, so edges are drawn for that size.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(DrawApplicationIcon(size, 1));
  return icon;
}

}  // namespace platform::ui_qt
