/*
 * Checks the picture and button models against a dialog that is never opened. Each test binds a
 * model to a control of the holder, changes it, then compares the model's own state or the copy
 * published in the control with what is expected. The button tests load from small resource
 * modules built in place, so which ids exist is known exactly.
 */
#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/toolkit/bitmap_button.h"
#include "platform/ui/toolkit/bmp_ctrl.h"
#include "platform/ui/toolkit/tests/toolkit_test_util.h"

namespace {

using namespace platform::ui;
using toolkit_test::ToolkitTest;

constexpr int kPictureId = 10033;
constexpr int kButtonId = 1045;

// Offers one control of each kind the tests need; the label is there to be refused by the
// picture's Attach.
struct Holder : Dialog {
  Holder() : Dialog(0, "Holder") {
    AddControl(kPictureId, ControlKind::kPicture);
    AddControl(kButtonId, ControlKind::kButton);
    AddControl(3, ControlKind::kStatic, "label");
  }
};

class BitmapControlsTest : public ToolkitTest {
 protected:
  Holder holder;
};

TEST_F(BitmapControlsTest, PictureIsOneFrameOfItsStrip) {
  struct Case {
    // No value stands for a null strip, which differs from a default Bitmap whose id is 0; both
    // must give a frame size of 0.
    std::optional<Bitmap> strip;
    int frames;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {Bitmap{10020, 576, 45, kLightGrey, "transfer"}, 12, 48, 45},
      {Bitmap{10015, 96, 48, kLightGrey, "desktop"}, 2, 48, 48},
      {Bitmap{7, 100, 10, std::nullopt, "strip"}, 3, 33, 10},  // what does not divide is left off
      {Bitmap{7, 100, 10, std::nullopt, "strip"}, 0, 0, 0},
      {Bitmap{7, 100, 10, std::nullopt, "strip"}, -2, 0, 0},
      {std::nullopt, 2, 0, 0},
      {Bitmap{}, 2, 0, 0},  // no bitmap loaded
  };
  CBmpCtrl picture;
  ASSERT_TRUE(picture.Attach(holder, kPictureId));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.strip ? c.strip->width : -1) << "/" << c.frames);
    // Moves off frame 0 where it can, so that the check for 0 below proves a reset. The answer is
    // not tested, because the call is refused on the first pass and after the cases with 0 or -2
    // frames.
    picture.SetFrame(1, true);
    picture.SetBitmap(c.strip ? &*c.strip : nullptr, c.frames);
    EXPECT_EQ(picture.frame(), 0);
    EXPECT_EQ(picture.frameWidth(), c.width);
    EXPECT_EQ(picture.frameHeight(), c.height);
    // The dialog's copy has to agree with the model, as it is what the front-end draws from.
    const Picture& shown = holder.FindControl(kPictureId)->picture;
    EXPECT_EQ(shown.frameWidth, c.width);
    EXPECT_EQ(shown.frameHeight, c.height);
    // A null strip is published as a default Bitmap.
    EXPECT_EQ(shown.strip, c.strip.value_or(Bitmap{}));
  }
}

TEST_F(BitmapControlsTest, FrameOutsideTheStripChangesNothing) {
  const Bitmap strip{10020, 576, 45, kLightGrey, "transfer"};
  CBmpCtrl picture;
  ASSERT_TRUE(picture.Attach(holder, kPictureId));
  picture.SetBitmap(&strip, 12);
  // Frame 11 is the last of 12, so 12 below is the first one past the end.
  EXPECT_TRUE(picture.SetFrame(11, false));
  for (int frame : {-1, 12, 1000}) {
    SCOPED_TRACE(frame);
    EXPECT_FALSE(picture.SetFrame(frame, true));
    EXPECT_EQ(picture.frame(), 11);
    EXPECT_EQ(holder.FindControl(kPictureId)->picture.frame, 11);
  }
  picture.SetBitmap(nullptr, 0);
  // With no frames, even frame 0 is out of range.
  EXPECT_FALSE(picture.SetFrame(0, true));

  CBmpCtrl unbound;
  EXPECT_FALSE(unbound.Attach(holder, 3));  // a label is no picture
  // Here the control does not exist at all, whereas id 3 exists but is of the wrong kind.
  EXPECT_FALSE(unbound.Attach(holder, 999));
}

TEST_F(BitmapControlsTest, ButtonLoadsItsBitmapsColourMappedAndStopsAtTheFirstThatMatters) {
  const ResourceModule module{{{1, 20, 20, "normal"},
                               {2, 20, 20, "selected"},
                               {3, 20, 20, "focus"},
                               {4, 20, 20, "disabled"}}};
  struct Case {
    // In slot order: normal, selected, focus, disabled. The loaded array below uses the same
    // order, with 0 for a slot that must stay empty.
    std::array<uint32_t, 4> ids;
    bool result;
    std::array<int, 4> loaded;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, true, {1, 2, 3, 4}},  {{1, 0, 0, 0}, true, {1, 0, 0, 0}},
      {{9, 2, 3, 4}, false, {0, 0, 0, 0}},  // no normal bitmap: nothing more is tried
      {{1, 9, 3, 4}, false, {1, 0, 3, 4}},  // a missing selected one is passed over
      {{1, 2, 9, 4}, false, {1, 2, 0, 4}}, {{1, 2, 3, 9}, false, {1, 2, 3, 0}},
      {{0, 2, 3, 4}, false, {0, 0, 0, 0}},
  };
  // Set before the loads, since the colour in use at loading is the one each bitmap must report
  // below.
  headless().SetSysColor(COLOR_BTNFACE, 0xD4D0C8);
  CVornBitmapButton button;
  ASSERT_TRUE(button.Attach(holder, kButtonId));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ids[0] << c.ids[1] << c.ids[2] << c.ids[3]);
    // This fills all four slots, so a 0 found afterwards shows that the second call emptied that
    // slot.
    button.LoadBitmaps(&module, 1, 2, 3, 4);  // something to drop
    EXPECT_EQ(button.LoadBitmaps(&module, c.ids[0], c.ids[1], c.ids[2], c.ids[3]), c.result);
    for (int i = 0; i < 4; ++i) {
      const Bitmap& b = holder.FindControl(kButtonId)->bitmaps[i];
      EXPECT_EQ(b.id, c.loaded[i]) << i;
      // An empty slot was never colour-mapped, so it has no grey to check.
      if (b.id != 0) {
        EXPECT_EQ(b.greyDrawnAs, 0xD4D0C8u);
      }
    }
  }
  EXPECT_FALSE(button.LoadBitmaps(nullptr, 1));
}

TEST_F(BitmapControlsTest, ButtonLoadsAgainWhenTheSystemColoursChange) {
  // Has to outlive the reload, because the button remembers the module's address and loads from it
  // again.
  const ResourceModule module{{{1, 20, 20, "normal"}, {4, 20, 20, "disabled"}}};
  CVornBitmapButton button;
  ASSERT_TRUE(button.Attach(holder, kButtonId));
  ASSERT_TRUE(button.LoadBitmaps(&module, 1, 0, 0, 4));
  // Before the change, the button face is still the light grey itself, so a later difference comes
  // from the reload.
  EXPECT_EQ(button.bitmaps()[kDisabledBitmap].greyDrawnAs, kLightGrey);
  headless().SetSysColor(COLOR_BTNFACE, 0x00FF00);  // the holder is not open: nobody is told
  button.OnSysColorChange();
  EXPECT_EQ(button.bitmaps()[kNormalBitmap].greyDrawnAs, 0x00FF00u);
  EXPECT_EQ(button.bitmaps()[kDisabledBitmap].greyDrawnAs, 0x00FF00u);
  // The remembered id of 0 keeps this slot out of the reload too.
  EXPECT_EQ(button.bitmaps()[kSelectedBitmap].id, 0);
}

}  // namespace
