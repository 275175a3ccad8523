// The pictures of the bitmaps: every picture any module names is drawn as
// its own, strips move from frame to frame, the grey background follows the
// button face, pixmaps are sharp at a high device pixel ratio, and the
// application's icon is on the windows, the tray and icon controls. A sheet
// of all pictures goes to the screenshots.

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conduits/expense/expense_action_dialog.h"
#include "conduits/mail/dialog/mail_action_dialog.h"
#include "conduits/netsettings/service_action_dialog.h"
#include "platform/ui/dialog.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "platform/ui/toolkit/toolkit_resources.h"
#include "platform/ui/tray.h"
#include "platform/ui_qt/bitmap_art.h"
#include "platform/ui_qt/tests/qt_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;
using namespace platform::ui_qt;

struct NamedModule {
  const char* name;
  HInstance module;
};

std::vector<NamedModule> AllModules() {
  return {{"toolkit", ToolkitModule()},
          {"expense", ExpenseConduitModule()},
          {"mail", MailDialogModule()},
          {"netsettings", ServiceConduitModule()}};
}

// The strips and their frame counts, as the progress window shows them.
const std::map<int, int> kStripFrames = {
    {IDB_PROGRESS_LEFT, 2}, {IDB_PROGRESS_MIDDLE, 2}, {IDB_PROGRESS_RIGHT, kAnimationFrames}};

// The table's ids belong to the toolkit, so the same id in another module counts as a single
// picture.
int FramesOf(const NamedModule& m, const BitmapResource& b) {
  auto it = kStripFrames.find(b.id);
  return m.module == ToolkitModule() && it != kStripFrames.end() ? it->second : 1;
}

// The background handed to DrawArt, and the colour expected where a bitmap brings no grey of its
// own.
const QColor kGrey(192, 192, 192);

Bitmap Named(int id, int width, int height, std::string art,
             std::optional<Colour> grey = std::nullopt) {
  return Bitmap{id, width, height, grey, std::move(art)};
}

// The frame width is the strip's width shared out: 576 over 12 frames gives 48. A count of 0 gives
// width 0 instead of a division by zero.
Picture Strip(const Bitmap& strip, int frameCount, int frame = 0) {
  return Picture{strip, frameCount, frame, frameCount > 0 ? strip.width / frameCount : 0,
                 strip.height};
}

// Drawn at ratio 1, so the image has exactly the logical size in pixels and images can be compared
// directly.
QImage Art(const std::string& name, int frame = 0, int frames = 1, QSize size = {48, 48}) {
  return DrawArt(name, size, frame, frames, kGrey, 1).toImage();
}

// Whether anything but the background was drawn.
bool HasDrawing(const QImage& image, const QColor& background) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != background) return true;
    }
  }
  return false;
}

// A bare window, needed because a tray icon is identified by a window handle and an id.
class TrayWindow : public Window {
 public:
  ~TrayWindow() override { Destroy(); }
};

class BitmapArtTest : public qt_test::QtTest {};

// Draws the placeholder first, then checks that no named picture equals it and that no two names
// give the same image.
TEST_F(BitmapArtTest, EveryNamedPictureIsItsOwnAndNotThePlaceholder) {
  const QImage placeholder = Art("no-such-picture");
  EXPECT_FALSE(HasArt("no-such-picture"));
  EXPECT_FALSE(HasArt(""));
  EXPECT_TRUE(HasDrawing(placeholder, kGrey)) << "an unknown name draws nothing";
  // An empty name falls back to the placeholder as well.
  EXPECT_EQ(Art(""), placeholder);

  std::map<std::string, QImage> drawn;
  for (const NamedModule& m : AllModules()) {
    ASSERT_NE(m.module, nullptr) << m.name;
    EXPECT_FALSE(m.module->bitmaps.empty()) << m.name;
    for (const BitmapResource& b : m.module->bitmaps) {
      SCOPED_TRACE(std::string(m.name) + " " + std::to_string(b.id) + " " + b.art);
      EXPECT_TRUE(HasArt(b.art));
      const QImage image = Art(b.art);
      EXPECT_NE(image, placeholder);
      // emplace keeps the first image of a name, so art shared by several bitmaps is held once and
      // never compared with itself.
      drawn.emplace(b.art, image);
    }
  }
  drawn.emplace(kApplicationArt, Art(kApplicationArt));
  // Keeps the comparison below from passing merely because few pictures were collected.
  EXPECT_GE(drawn.size(), 10u);
  for (auto a = drawn.begin(); a != drawn.end(); ++a) {
    // Starting after a takes each pair once: ten pictures make 45 comparisons.
    for (auto b = std::next(a); b != drawn.end(); ++b) {
      EXPECT_NE(a->second, b->second) << a->first << " looks like " << b->first;
    }
  }
}

TEST_F(BitmapArtTest, FramesOfAStripDifferAndStayInsideIt) {
  for (const auto& [id, frames] : kStripFrames) {
    const std::optional<Bitmap> strip = LoadMappedBitmap(ToolkitModule(), id);
    ASSERT_TRUE(strip) << id;
    SCOPED_TRACE(strip->art);
    Picture picture = Strip(*strip, frames);
    std::vector<QImage> images;
    for (int f = 0; f < frames; ++f) {
      picture.frame = f;
      images.push_back(DrawPictureFrame(picture, 1).toImage());
      EXPECT_EQ(images.back().size(), QSize(picture.frameWidth, picture.frameHeight));
      // Compares with all earlier frames and not just the last, so a strip that returns to an
      // earlier picture fails too.
      for (int before = 0; before < f; ++before) {
        EXPECT_NE(images[before], images[f]) << "frames " << before << " and " << f;
      }
    }
    // A frame outside the strip shows its nearest end, never nothing.
    picture.frame = frames;
    // Frames count from 0, so this index is the first one past the end.
    EXPECT_EQ(DrawPictureFrame(picture, 1).toImage(), images.back());
    picture.frame = -1;
    EXPECT_EQ(DrawPictureFrame(picture, 1).toImage(), images.front());
  }
}

TEST_F(BitmapArtTest, BackgroundIsTheMappedGrey) {
  const struct {
    std::optional<Colour> grey;
    QColor shown;
  } cases[] = {
      {std::nullopt, kGrey},                 // not mapped: light grey as it stands
      {0x0000FF, QColor(255, 0, 0)},         // 0x00BBGGRR: the low byte is red
      {0xC8D0D4, QColor(0xD4, 0xD0, 0xC8)},  // a classic button face
  };
  for (const auto& c : cases) {
    // The unknown name is included because the placeholder must take the mapped grey too.
    for (const std::string art : {"sync", "transfer", "no-such-picture"}) {
      SCOPED_TRACE(art + " " + c.shown.name().toStdString());
      const QImage image = DrawBitmap(Named(7, 40, 30, art, c.grey), 1).toImage();
      ASSERT_FALSE(image.isNull());
      // Samples two opposite corners, which relies on these drawings leaving their corners bare.
      EXPECT_EQ(image.pixelColor(0, 0), c.shown);
      EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), c.shown);
    }
  }
}

TEST_F(BitmapArtTest, PixmapHasTheLogicalSizeAtTheDevicePixelRatio) {
  const Bitmap button = Named(165, 32, 32, "cancel");
  const QPixmap sharp = DrawBitmap(button, 2);
  // 32 logical pixels at ratio 2 make 64 device pixels, while the logical size stays 32.
  EXPECT_EQ(sharp.size(), QSize(64, 64));
  EXPECT_EQ(sharp.devicePixelRatio(), 2);
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(32, 32));
  // Drawn at the finer grid, not the coarse picture blown up.
  const QImage blownUp = DrawBitmap(button, 1).toImage().scaled(64, 64);
  // Both images are brought to one format first, so that a difference comes from the pixels and
  // not from how they are stored.
  EXPECT_NE(sharp.toImage().convertToFormat(blownUp.format()), blownUp);

  // Each frame is 576 / 12 = 48 wide and 45 high, hence 96 by 90 device pixels at ratio 2.
  const Picture frame = Strip(Named(10020, 576, 45, "transfer"), 12, 3);
  const QPixmap strip = DrawPictureFrame(frame, 2);
  EXPECT_EQ(strip.size(), QSize(96, 90));
  EXPECT_EQ(strip.deviceIndependentSize(), QSizeF(48, 45));
  // No ratio known: one pixel a pixel.
  EXPECT_EQ(DrawBitmap(button, 0).size(), QSize(32, 32));
}

// Counts what Qt complains about while it lives.
class QtComplaints {
 public:
  // Qt takes a plain function as its handler, so the count is static and is reset here. Only one
  // of these should live at a time, or the inner one clears the outer one's count.
  QtComplaints() : previous_(qInstallMessageHandler(&QtComplaints::Count)) { count_ = 0; }
  ~QtComplaints() { qInstallMessageHandler(previous_); }
  int count() const { return count_; }

 private:
  static void Count(QtMsgType type, const QMessageLogContext&, const QString&) {
    // Counts warnings and worse. The previous handler is not called, so nothing is printed while
    // this one is installed.
    if (type != QtDebugMsg && type != QtInfoMsg) ++count_;
  }
  static inline int count_ = 0;
  QtMessageHandler previous_;
};

// An id of 0, an empty or negative size, no frames, or frames of no width must each give a null
// pixmap without a warning from Qt.
TEST_F(BitmapArtTest, NothingToDrawGivesNoPixmapQuietly) {
  QtComplaints complaints;
  EXPECT_TRUE(DrawBitmap(Bitmap{}, 1).isNull());
  EXPECT_TRUE(DrawBitmap(Named(0, 32, 32, "sync"), 1).isNull());
  EXPECT_TRUE(DrawBitmap(Named(7, 0, 32, "sync"), 1).isNull());
  EXPECT_TRUE(DrawBitmap(Named(7, 32, -4, "sync"), 1).isNull());
  Picture noFrames = Strip(Named(10020, 576, 45, "transfer"), 12);
  // Cleared after Strip has worked out a width of 48, so that the missing count alone is tested.
  noFrames.frameCount = 0;
  EXPECT_TRUE(DrawPictureFrame(noFrames, 1).isNull());
  EXPECT_TRUE(DrawPictureFrame(Strip(Named(0, 96, 48, "desktop"), 2), 1).isNull());  // no strip
  // One pixel over two frames rounds down to a frame width of 0.
  EXPECT_TRUE(DrawPictureFrame(Strip(Named(7, 1, 8, "strip"), 2), 1).isNull());      // no width
  // Painting on a null pixmap makes Qt warn, so a count of 0 shows that the drawing stopped before
  // that.
  EXPECT_EQ(complaints.count(), 0);
}

TEST_F(BitmapArtTest, WindowsTrayAndIconControlsShowTheApplicationIcon) {
  const QImage icon = DrawApplicationIcon(32, 1).toImage();
  EXPECT_TRUE(HasDrawing(icon, Qt::transparent));
  // The front end's constructor sets this icon for the whole application.
  EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), icon);

  TrayWindow window;
  ASSERT_NE(window.Create("ArtTray", ""), 0u);
  NotifyIconData data{.hwnd = window.hwnd(), .id = 5, .flags = NIF_ICON | NIF_TIP, .icon = 128};
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, data));
  QSystemTrayIcon* tray = frontEnd->TrayIconOf(window.hwnd(), 5);
  ASSERT_NE(tray, nullptr);
  // The front end gives every tray icon the application's picture and does not read the number in
  // data, so 128 has no bearing here.
  EXPECT_EQ(tray->icon().pixmap(32).toImage(), icon);
  ShellNotifyIcon(NIM_DELETE, data);

  constexpr int kOwnIcon = 1;
  constexpr int kSystemWarning = 32515;
  Dialog dialog(1);
  dialog.AddControl(10, ControlKind::kIcon).iconId = kOwnIcon;
  dialog.AddControl(11, ControlKind::kIcon).iconId = kSystemWarning;
  dialog.AddControl(IDOK, ControlKind::kButton, "OK");
  ASSERT_TRUE(dialog.Open());
  DialogWindow* w = frontEnd->WindowOf(dialog);
  ASSERT_NE(w, nullptr);
  auto* own = qt_test::WidgetOf<QLabel>(*w, 10);
  auto* system = qt_test::WidgetOf<QLabel>(*w, 11);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(system, nullptr);
  const QPixmap shown = own->pixmap();
  // The expected icon is drawn at the size and ratio the label really got, so the test does not
  // depend on the screen's scale.
  EXPECT_EQ(shown.toImage(), DrawApplicationIcon(qRound(shown.deviceIndependentSize().width()),
                                                 shown.devicePixelRatio())
                                 .toImage());
  // The system icon must not fall back to the application's own picture.
  EXPECT_NE(system->pixmap().toImage(), shown.toImage());
  dialog.Close();
}

// Every picture of every module, strips frame by frame, with the
// application's icon and the placeholder last.
TEST_F(BitmapArtTest, SheetOfAllPictures) {
  // All measures are in logical pixels; the sheet is made kScale times as large in device pixels.
  constexpr int kScale = 2;
  constexpr int kRow = 64;
  constexpr int kLabel = 230;
  struct Row {
    std::string label;
    std::vector<QPixmap> pictures;
  };
  std::vector<Row> rows;
  for (const NamedModule& m : AllModules()) {
    for (const BitmapResource& b : m.module->bitmaps) {
      const int frames = FramesOf(m, b);
      Row row{std::string(m.name) + " " + std::to_string(b.id) + " " + b.art, {}};
      for (int f = 0; f < frames; ++f) {
        // A strip is drawn one frame at a time at its share of the width; a single picture has one
        // frame and keeps its full width.
        row.pictures.push_back(
            DrawArt(b.art, QSize(b.width / frames, b.height), f, frames, kGrey, kScale));
      }
      rows.push_back(std::move(row));
    }
  }
  rows.push_back({"application icon",
                  {DrawApplicationIcon(16, kScale), DrawApplicationIcon(32, kScale),
                   DrawApplicationIcon(48, kScale)}});
  // A name without art, so the row shows the placeholder.
  rows.push_back({"unknown name", {DrawArt("?", QSize(48, 48), 0, 1, kGrey, kScale)}});

  constexpr int kColumns = kAnimationFrames;
  // Each column is 64 - 8 = 56 wide, which holds a 48 pixel picture and the gap of 8 after it.
  QPixmap sheet(QSize((kLabel + kColumns * (kRow - 8)) * kScale,
                      static_cast<int>(rows.size()) * kRow * kScale));
  // Set before painting, so that the painter below works in logical pixels.
  sheet.setDevicePixelRatio(kScale);
  sheet.fill(Qt::white);
  {
    // The inner scope ends the painter before the sheet is saved.
    QPainter p(&sheet);
    for (size_t r = 0; r < rows.size(); ++r) {
      const int top = static_cast<int>(r) * kRow;
      p.drawText(QRect(8, top, kLabel - 16, kRow), Qt::AlignVCenter,
                 QString::fromStdString(rows[r].label));
      int x = kLabel;
      for (const QPixmap& picture : rows[r].pictures) {
        const QSizeF size = picture.deviceIndependentSize();
        // Centres the picture in its row: one 48 high leaves (64 - 48) / 2 = 8 above it.
        p.drawPixmap(QPointF(x, top + (kRow - size.height()) / 2), picture);
        x += static_cast<int>(size.width()) + 8;
      }
    }
  }
  const QString dir = QStringLiteral(TANDRY_SCREENSHOT_DIR);
  // save() does not create directories, so the path is made first.
  QDir().mkpath(dir);
  EXPECT_TRUE(sheet.save(dir + "/bitmaps.png"));
}

}  // namespace
