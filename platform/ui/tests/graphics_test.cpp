// Loading a bitmap resource: what it shows, its size and its grey mapped to
// the current button face travel into the loaded bitmap.

#include <optional>

#include <gtest/gtest.h>

#include "platform/ui/graphics.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform::ui;

class GraphicsTest : public ui_test::UiTest {};

TEST_F(GraphicsTest, LoadedBitmapCarriesItsPictureSizeAndMappedGrey) {
  const ResourceModule module{
      {{0, 8, 8, "zero"}, {129, 32, 32, "sync"}, {10020, 576, 45, "transfer"}, {131, 16, 24, ""}}};
  headless().SetSysColor(COLOR_BTNFACE, 0xD4D0C8);
  const struct {
    HInstance module;
    int id;
    std::optional<Bitmap> loaded;
  } cases[] = {
      {&module, 129, Bitmap{129, 32, 32, 0xD4D0C8, "sync"}},
      {&module, 10020, Bitmap{10020, 576, 45, 0xD4D0C8, "transfer"}},
      {&module, 131, Bitmap{131, 16, 24, 0xD4D0C8, ""}},  // a picture without a name
      {&module, 130, std::nullopt},                       // not in the module
      {&module, 0, std::nullopt},                         // 0 is no bitmap, whatever it holds
      {nullptr, 129, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(LoadMappedBitmap(c.module, c.id), c.loaded);
  }
  // What a bitmap shows is part of what it is: a new picture is a change.
  EXPECT_NE(LoadMappedBitmap(&module, 129), (Bitmap{129, 32, 32, 0xD4D0C8, "do-nothing"}));
}

}  // namespace
