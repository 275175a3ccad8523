/*
 * Checks a modeless progress window that shows three pictures, two texts and a Cancel button. The
 * window opens in its constructor, so the tests inspect it straight away and drive it by setting
 * states. Time comes from the fixture's clock: a test moves it and then pumps the loop to let
 * animation ticks through. Cancel does not close the window but posts through to the owner as a
 * command, so the owner decides what happens next.
 */
#include "platform/ui/toolkit/progress_dialog.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/toolkit/tests/toolkit_test_util.h"
#include "platform/ui/toolkit/toolkit_resources.h"

namespace {

using namespace platform;
using namespace platform::ui;
using msgloop_test::RecordingWindow;
using msgloop_test::Seen;
using toolkit_test::ToolkitTest;

class ProgressDialogTest : public ToolkitTest {
 protected:
  // Frames shown by each animation tick over the next n ticks.
  std::vector<int> Ticks(CProgressDlg& progress, int n) {
    std::vector<int> frames;
    for (int i = 0; i < n; ++i) {
      clock.now += kAnimationPeriodMs;
      loop.Pump(10);
      frames.push_back(progress.picture(IDC_PROGRESS_RIGHT)->frame());
    }
    return frames;
  }
  int Frame(const CProgressDlg& progress, int id) { return progress.picture(id)->frame(); }

  RecordingWindow owner;
};

TEST_F(ProgressDialogTest, OpensAtOnceWithItsTextsAndPicturesAtFrameZero) {
  CProgressDlg progress(0, 0);
  ASSERT_TRUE(progress.isOpen());
  EXPECT_FALSE(progress.isModal());
  // The front-end's record of the opening, as distinct from the live dialog used further down for
  // the pictures.
  const ShownDialog& shown = headless().record().at(0);
  EXPECT_EQ(shown.templateId, IDD_PROGRESS);
  EXPECT_EQ(shown.caption, "Tandry Progress");
  EXPECT_FALSE(shown.modal);
  EXPECT_TRUE(shown.answers.empty());
  // Controls with an empty text are left out, so the list also shows that the status and user
  // fields start out blank.
  std::vector<std::string> texts;
  for (const Control& c : shown.controls) {
    if (!c.text.empty()) texts.push_back(c.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Status:", "User:", "Cancel"}));
  EXPECT_TRUE(shown.placement.foreground);
  const FontSpec sans{.face = "MS Sans Serif",
                      .height = -12,
                      .weight = 400,
                      .charSet = 0,
                      .outPrecision = 4,
                      .clipPrecision = 0x20,
                      .quality = 0,
                      .pitchAndFamily = 0x20};
  for (const Control& c : shown.controls) {
    // The two fields whose text changes get a font of their own; the other controls must report
    // none.
    const bool ownFont = c.id == IDC_PROGRESS_STATUS || c.id == IDC_PROGRESS_USER;
    EXPECT_EQ(c.font, ownFont ? std::optional(sans) : std::nullopt) << c.id;
  }

  struct Expected {
    int id;
    int bitmap;
    int frames;
    int width;
    int height;
    const char* art;
  };
  for (const Expected& e :
       std::vector<Expected>{{IDC_PROGRESS_LEFT, 10015, 2, 48, 48, "desktop"},
                             {IDC_PROGRESS_MIDDLE, 10018, 2, 48, 48, "handheld"},
                             {IDC_PROGRESS_RIGHT, 10020, 12, 48, 45, "transfer"}}) {
    SCOPED_TRACE(e.id);
    const Picture& p = progress.FindControl(e.id)->picture;  // what the front-end draws
    EXPECT_EQ(p.strip.id, e.bitmap);
    EXPECT_EQ(p.strip.art, e.art);
    EXPECT_EQ(p.strip.greyDrawnAs, kLightGrey);
    EXPECT_EQ(p.frameCount, e.frames);
    EXPECT_EQ(p.frame, 0);
    EXPECT_EQ(p.frameWidth, e.width);
    EXPECT_EQ(p.frameHeight, e.height);
  }
  const auto& bitmaps = progress.FindControl(IDC_PROGRESS_BUTTON)->bitmaps;
  EXPECT_EQ(bitmaps[kNormalBitmap].id, IDB_PROGRESS_BUTTON);
  EXPECT_EQ(bitmaps[kNormalBitmap].art, "cancel");
  // An id of 0 means no bitmap is set: the button has a picture for its normal state and none for
  // the selected one.
  EXPECT_EQ(bitmaps[kSelectedBitmap].id, 0);
  EXPECT_EQ(progress.animationCounter(), 0);
}

// Null leaves the last text standing; it does not clear the field.
TEST_F(ProgressDialogTest, StatusAndUserTextsIgnoreNull) {
  CProgressDlg progress(0, 0);
  progress.SetStatusText("Synchronizing Address Book");
  progress.SetUserText("Jane Doe");
  progress.SetStatusText(nullptr);
  progress.SetUserText(nullptr);
  EXPECT_EQ(progress.ItemText(IDC_PROGRESS_STATUS), "Synchronizing Address Book");
  EXPECT_EQ(progress.ItemText(IDC_PROGRESS_USER), "Jane Doe");
}

TEST_F(ProgressDialogTest, StatesLightThePicturesAndRunTheAnimation) {
  CProgressDlg progress(0, 0);
  progress.SetProgressState(kStopAnimation);  // nothing runs: nothing changes
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_RIGHT), 0);
  // Values that match no state are ignored, so the three pictures stay at frame 0.
  progress.SetProgressState(4);
  progress.SetProgressState(0xFFFFFFFF);
  for (int id : {IDC_PROGRESS_LEFT, IDC_PROGRESS_MIDDLE, IDC_PROGRESS_RIGHT}) {
    EXPECT_EQ(Frame(progress, id), 0);
  }

  progress.SetProgressState(kShowLeftPicture);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_LEFT), 1);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_MIDDLE), 0);
  progress.SetProgressState(kShowMiddlePicture);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_MIDDLE), 1);

  // Starting shows frame 1 at once, without waiting for a tick. The strip has 12 frames, but the
  // cycle runs from 1 to 11 and skips 0, which is the unlit picture: twelve ticks go 2 to 11, then
  // 1 and 2.
  progress.SetProgressState(kStartAnimation);
  EXPECT_EQ(progress.animationCounter(), 1);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_RIGHT), 1);
  EXPECT_EQ(Ticks(progress, 12), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2}));

  // Asked again while running, it shows the current frame and keeps its beat.
  clock.now += 30;
  loop.Pump(10);
  progress.SetProgressState(kStartAnimation);
  EXPECT_EQ(progress.animationCounter(), 2);
  clock.now += kAnimationPeriodMs - 30;
  loop.Pump(10);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_RIGHT), 3);

  // One stop ends the animation however often it was started: the counter drops from 2 straight to
  // 0. The picture rests on the last frame, 11, and further ticks leave it there.
  progress.SetProgressState(kStopAnimation);
  EXPECT_EQ(progress.animationCounter(), 0);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_RIGHT), 11);
  EXPECT_EQ(Ticks(progress, 3), (std::vector<int>{11, 11, 11}));
  progress.SetProgressState(kShowLeftPicture);
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_RIGHT), 11);

  progress.SetProgressState(kStartAnimation);  // starts afresh
  EXPECT_EQ(Frame(progress, IDC_PROGRESS_RIGHT), 1);
  progress.Close();  // the animation's timer goes with the window
  EXPECT_EQ(progress.animationCounter(), 0);
  clock.now += kAnimationPeriodMs;
  // A pump that handles nothing shows that no timer message is left behind for the closed window.
  EXPECT_EQ(loop.Pump(10), 0);
}

// The button is disabled after the first cancel, so a second press is refused. Escape does not
// depend on the button and sends the command again, which is why the owner ends up with two.
TEST_F(ProgressDialogTest, CancelDisablesTheButtonAndSendsCommand101EachTime) {
  ASSERT_NE(owner.Create("Skerrow", ""), 0u);
  CProgressDlg progress(owner.hwnd(), 0);
  // The exact message expected: the command number in the first parameter and 0 in the second.
  const Seen cancel{WM_COMMAND, kProgressCancelCommand, 0};

  ASSERT_TRUE(progress.Press(IDCANCEL));
  EXPECT_TRUE(owner.seen.empty());  // the click arrives through the loop
  loop.Pump(10);
  EXPECT_EQ(owner.seen, std::vector<Seen>{cancel});
  EXPECT_FALSE(progress.IsItemEnabled(IDCANCEL));
  EXPECT_TRUE(progress.isOpen());

  EXPECT_FALSE(progress.Press(IDCANCEL));  // disabled
  ASSERT_TRUE(progress.Escape());
  loop.Pump(10);
  EXPECT_EQ(owner.seen, (std::vector<Seen>{cancel, cancel}));
  EXPECT_TRUE(progress.isOpen());

  // Cancelling never turns the button back on by itself; the program has to do it.
  progress.EnableCancel(true);
  EXPECT_TRUE(progress.IsItemEnabled(IDCANCEL));

  // Without an owner nobody hears it, and the window still stays.
  CProgressDlg ownerless(0, 0);
  ASSERT_TRUE(ownerless.Escape());
  loop.Pump(10);
  EXPECT_FALSE(ownerless.IsItemEnabled(IDCANCEL));
  EXPECT_TRUE(ownerless.isOpen());
  // Still two: the other window's Escape did not reach this owner.
  EXPECT_EQ(owner.seen.size(), 2u);
}

TEST_F(ProgressDialogTest, ButtonFollowsTheButtonFaceColourAndThePicturesKeepTheirs) {
  CProgressDlg progress(0, 0);
  // Changed while the window is open, so the button's bitmap has to be redone in place. The
  // pictures are tied to a fixed light grey and must not follow.
  headless().SetSysColor(COLOR_BTNFACE, 0x808080);
  EXPECT_EQ(progress.FindControl(IDC_PROGRESS_BUTTON)->bitmaps[kNormalBitmap].greyDrawnAs,
            0x808080u);
  EXPECT_EQ(progress.FindControl(IDC_PROGRESS_LEFT)->picture.strip.greyDrawnAs, kLightGrey);
}

}  // namespace
