/*
 * Checks how a drop-down combo sizes its list and answers keys by calling its handlers directly on
 * a dialog that holds one combo. The fixture fixes the text height at 13 and binds the combo to
 * the dialog, so list heights can be worked out by hand. Selections and items are read back from
 * the dialog, while the choice notification is posted and shows up only once the message loop is
 * pumped. A handler that returns true lets the key pass on; false means the combo used it up.
 */
#include "platform/ui/toolkit/drop_list_combo.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/toolkit/tests/toolkit_test_util.h"

namespace {

using namespace platform::ui;
using toolkit_test::ToolkitTest;

constexpr int kComboId = 1052;

struct PortDialog : Dialog {
  // The combo must exist before the fixture attaches to it, since Attach fails for an id the
  // dialog does not have.
  PortDialog() : Dialog(10004, "Local") { AddControl(kComboId, ControlKind::kCombo); }
  std::vector<std::pair<int, int>> commands;
  void OnCommand(int id, int code) override { commands.emplace_back(id, code); }
};

class DropListComboTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // Set before any item is added: the first AddItem measures the text and later changes are
    // ignored.
    headless().SetTextHeight(13);
    ASSERT_TRUE(combo.Attach(dialog, kComboId));
  }
  void AddItems(int n) {
    for (int i = 0; i < n; ++i) combo.AddItem("COM" + std::to_string(i + 1));
  }

  // Declared before the combo, so it is destroyed after the combo attached to it.
  PortDialog dialog;
  CDropListCombo combo;
};

TEST_F(DropListComboTest, ItemsComeBackWithTheirIndexAndTheFontIsMeasuredOnce) {
  EXPECT_EQ(combo.itemHeight(), 0);
  EXPECT_FALSE(dialog.FindControl(kComboId)->font.has_value());
  EXPECT_EQ(combo.AddItem("COM1"), 0);
  // The font it measured is the control's own from then on.
  const FontSpec sans{.face = "MS Sans Serif",
                      .height = -12,
                      .weight = 400,
                      .charSet = 0,
                      .outPrecision = 4,
                      .clipPrecision = 0x20,
                      .quality = 0,
                      .pitchAndFamily = 0x24};
  EXPECT_EQ(dialog.FindControl(kComboId)->font, sans);
  EXPECT_EQ(combo.itemHeight(), 13);
  headless().SetTextHeight(40);  // measured already: stays
  EXPECT_EQ(combo.AddItem("COM2"), 1);
  EXPECT_EQ(combo.itemHeight(), 13);
  EXPECT_EQ(combo.selectionFieldHeight(), 13);  // as on Windows NT 4
  EXPECT_EQ(dialog.FindControl(kComboId)->items, (std::vector<std::string>{"COM1", "COM2"}));

  // Without a successful Attach there is no list to add to, and AddItem answers -1 instead of an
  // index.
  CDropListCombo loose;
  EXPECT_EQ(loose.AddItem("COM3"), -1);
  EXPECT_FALSE(loose.Attach(dialog, 999));
  EXPECT_EQ(CDropListCombo::Font().face, "MS Sans Serif");
  EXPECT_EQ(CDropListCombo::Font().height, -12);
}

// The wanted height is one row more than the items plus 12. With 5 items that is 6 * 13 + 12 = 90,
// well within the 647 below a control ending at 121. With 47 items it is 636 and fits; with 48 it
// is 649 and is cut to 647. A control at 700 to 721 has 47 below and 700 above, so the larger side
// sets the limit.
TEST_F(DropListComboTest, ListIsAsTallAsItsItemsButNoTallerThanTheRoomAboveOrBelow) {
  struct Case {
    const char* what;
    int items;
    Rect control;  // on a 1024 x 768 desktop
    int height;
  };
  const std::vector<Case> cases = {
      {"fits below", 5, {10, 100, 110, 121}, (5 + 1) * 13 + 4 * 3},
      {"no items", 0, {10, 100, 110, 121}, 13 + 4 * 3},
      {"more than fit below, more room below", 100, {10, 100, 110, 121}, 768 - 121},
      {"more than fit below, more room above", 100, {10, 700, 110, 721}, 700},
      {"just fits below", 47, {10, 100, 110, 121}, 48 * 13 + 12},
      {"one too many", 48, {10, 100, 110, 121}, 768 - 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The dialog is shared by the cases, so the previous case's items have to go first.
    dialog.SetItems(kComboId, {});
    AddItems(c.items);
    combo.SetScreenRect(c.control);
    combo.ShowDropList(true);
    EXPECT_TRUE(combo.dropped());
    EXPECT_EQ(combo.droppedHeight(), c.height);
    combo.ShowDropList(false);
    EXPECT_FALSE(combo.dropped());
  }
  // The desktop is the front-end's: a smaller one leaves less room.
  headless().SetDesktopRect({0, 0, 640, 480});
  combo.SetScreenRect({10, 100, 110, 121});
  // The 48 items of the last case are still in the list. They want 649, more than the 359 left
  // below on this desktop, so the result shows the new limit.
  combo.OnLButtonDown();
  EXPECT_TRUE(combo.dropped());
  EXPECT_EQ(combo.droppedHeight(), 480 - 121);
}

TEST_F(DropListComboTest, ArrowsOpenAClosedListAndMoveInAnOpenOne) {
  AddItems(3);
  ASSERT_TRUE(dialog.Open());
  EXPECT_FALSE(combo.OnKeyDown(VK_DOWN));  // opens it, and goes no further
  EXPECT_TRUE(combo.dropped());
  EXPECT_EQ(dialog.Selection(kComboId), -1);
  EXPECT_TRUE(combo.OnKeyDown(VK_DOWN));
  EXPECT_EQ(dialog.Selection(kComboId), 0);
  // Right moves like Down, here from 0 to 1. The two Downs that follow reach 2 and then stay
  // there, as the selection stops at the last item without wrapping.
  EXPECT_TRUE(combo.OnKeyDown(VK_RIGHT));
  EXPECT_TRUE(combo.OnKeyDown(VK_DOWN));
  EXPECT_TRUE(combo.OnKeyDown(VK_DOWN));
  EXPECT_EQ(dialog.Selection(kComboId), 2);
  EXPECT_TRUE(combo.OnKeyDown(VK_UP));
  EXPECT_EQ(dialog.Selection(kComboId), 1);
  EXPECT_TRUE(combo.OnKeyDown('A'));  // other keys pass on

  // Escape released closes the list; nothing is chosen.
  EXPECT_FALSE(combo.OnKeyUp(VK_ESCAPE));
  EXPECT_FALSE(combo.dropped());
  EXPECT_TRUE(combo.OnKeyUp(VK_RETURN));  // closed: passes on
  // Pumped so that a wrongly posted choice would arrive and be seen.
  loop.Pump(10);
  EXPECT_TRUE(dialog.commands.empty());
  dialog.Close();
}

TEST_F(DropListComboTest, EnterReleasedInAnOpenListChoosesAndTellsTheDialog) {
  AddItems(3);
  ASSERT_TRUE(dialog.Open());
  // With nothing selected, Enter takes the first item, so -1 becomes 0; an existing selection of 2
  // is kept.
  for (int selected : {-1, 2}) {
    SCOPED_TRACE(selected);
    dialog.commands.clear();
    dialog.SetSelection(kComboId, selected);
    combo.ShowDropList(true);
    EXPECT_FALSE(combo.OnKeyUp(VK_RETURN));
    EXPECT_FALSE(combo.dropped());
    EXPECT_EQ(dialog.Selection(kComboId), selected < 0 ? 0 : selected);
    EXPECT_TRUE(dialog.commands.empty());  // posted
    loop.Pump(10);
    EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{kComboId, CBN_SELENDOK}}));
  }
  dialog.Close();
}

}  // namespace
