// What the model knows of drawing: rectangles, colours, fonts asked for by
// name, and bitmaps by resource id with their size. The pixels themselves
// are the front-end's; the model only says which picture, how large, and
// which colour light grey becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// 0x00BBGGRR, as the window system writes colours.
using Colour = uint32_t;
inline constexpr Colour kLightGrey = 0xC0C0C0;

// The height of a dialog frame's border (the system metric SM_CYDLGFRAME).
inline constexpr int kDialogFrameHeight = 3;

// System colour indices the model asks the front-end for.
enum : int {
  COLOR_WINDOW = 5,
  COLOR_WINDOWTEXT = 8,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
};

// A font as a program asks for it; the front-end answers its metrics.
struct FontSpec {
  std::string face;
  int height = 0;  // negative: the character height in pixels; positive: the cell height
  int weight = 400;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  bool operator==(const FontSpec&) const = default;
};

// A bitmap resource as a module holds it. `art` names what the picture
// shows ("desktop", "sync", ...); the front-end draws it from that name.
struct BitmapResource {
  int id = 0;
  int width = 0;
  int height = 0;
  std::string art;
};

// A module's resources; a module handle is a pointer to one.
struct ResourceModule {
  std::vector<BitmapResource> bitmaps;
  const BitmapResource* FindBitmap(int id) const;
};
using HInstance = const ResourceModule*;

// A loaded bitmap: which resource, its size, the colour its light-grey
// pixels are drawn in (a colour-mapped bitmap) or none, and what it shows.
struct Bitmap {
  int id = 0;  // 0: no bitmap
  int width = 0;
  int height = 0;
  std::optional<Colour> greyDrawnAs;
  std::string art;
  bool operator==(const Bitmap&) const = default;
};

// Loads bitmap id from module with light grey mapped to the front-end's
// current button-face colour. Empty when the module has no such bitmap.
std::optional<Bitmap> LoadMappedBitmap(HInstance module, int id);

}  // namespace platform::ui
