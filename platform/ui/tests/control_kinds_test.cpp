// Radios, group boxes and progress bars in the dialog model: which radios
// make a group, what checking and pressing one does to the others, what a
// script can press, and the range a progress bar keeps.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;
using ui_test::UiTest;

// A dialog built from a list of (id, kind); it remembers the commands it heard.
class KindsDialog : public Dialog {
 public:
  // Each control's text is "c" and its id, so 10 reads "c10". OK is added last and gives a modal
  // run a button to end on.
  explicit KindsDialog(const std::vector<std::pair<int, ControlKind>>& controls)
      : Dialog(700, "Kinds") {
    for (const auto& [id, kind] : controls) AddControl(id, kind, "c" + std::to_string(id));
    AddControl(IDOK, ControlKind::kButton, "OK");
  }
  // Destroyed here, while the derived part still exists; by the time the base destructor runs,
  // calls no longer reach this class's overrides.
  ~KindsDialog() override { Destroy(); }
  std::vector<std::pair<int, int>> commands;

 protected:
  // Noted before it is passed on, so a command that ends the dialog is in the list too.
  void OnCommand(int id, int code) override {
    commands.emplace_back(id, code);
    Dialog::OnCommand(id, code);
  }
};

// The ids come in the order of the controls, not in the order they were checked.
std::vector<int> Checked(const Dialog& d) {
  std::vector<int> ids;
  for (const Control& c : d.controls())
    if (c.checked) ids.push_back(c.id);
  return ids;
}

constexpr auto R = ControlKind::kRadio;
constexpr auto G = ControlKind::kGroupBox;
constexpr auto C = ControlKind::kCheckBox;
constexpr auto S = ControlKind::kStatic;

class ControlKindsTest : public UiTest {};

// In the second case 10, 30, 40 and 20 are checked in turn. Checking 20 clears 10, but 30 is no
// radio and 40 lies beyond the check box, so 20, 30 and 40 remain.
TEST_F(ControlKindsTest, RadiosGroupByUnbrokenRunsAndCheckingOneClearsOnlyItsGroup) {
  const struct Case {
    const char* what;
    std::vector<std::pair<int, ControlKind>> controls;
    std::vector<int> checkFirst;  // checked in this order by the model
    // The id whose group is asked for; a control that is no radio, or an id without a control,
    // gives an empty group.
    int asked;
    std::vector<int> group;
    std::vector<int> checked;  // afterwards
  } cases[] = {
      {"one run", {{10, R}, {20, R}, {30, R}}, {10, 20}, 10, {10, 20, 30}, {20}},
      {"a check box parts two runs",
       {{10, R}, {20, R}, {30, C}, {40, R}, {50, R}},
       {10, 30, 40, 20},
       40,
       {40, 50},
       {20, 30, 40}},
      {"a group box parts two runs",
       {{10, G}, {20, R}, {30, R}, {40, G}, {50, R}},
       {20, 50, 30},
       30,
       {20, 30},
       {30, 50}},
      {"a label parts them too", {{10, R}, {20, S}, {30, R}}, {10, 30}, 10, {10}, {10, 30}},
      {"a lone radio", {{10, R}}, {10, 10}, 10, {10}, {10}},
      {"not a radio", {{10, R}, {20, C}}, {20, 10}, 20, {}, {10, 20}},
      {"no such control", {{10, R}}, {}, 99, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KindsDialog d(c.controls);
    for (int id : c.checkFirst) ASSERT_TRUE(d.SetCheck(id, true));
    EXPECT_EQ(d.RadioGroup(c.asked), c.group);
    EXPECT_EQ(Checked(d), c.checked);
  }
}

// The model allows a group with no radio checked; clearing one does not move the check to another.
TEST_F(ControlKindsTest, UncheckingARadioLeavesItsGroupWithNoneChecked) {
  KindsDialog d({{10, R}, {20, R}});
  d.SetCheck(10, true);
  d.SetCheck(10, false);
  EXPECT_EQ(Checked(d), std::vector<int>{});
}

TEST_F(ControlKindsTest, PressingARadioMakesItTheCheckedOneAndPostsAClick) {
  KindsDialog d({{10, R}, {20, R}, {30, R}, {40, C}});
  d.SetCheck(10, true);
  d.SetCheck(40, true);
  // Opened first because a closed dialog refuses presses.
  ASSERT_TRUE(d.Open());
  EXPECT_TRUE(d.Press(30));
  EXPECT_EQ(Checked(d), (std::vector<int>{30, 40}));  // at once, before the loop runs
  EXPECT_TRUE(d.Press(30));                           // pressing the checked one keeps it checked
  EXPECT_EQ(Checked(d), (std::vector<int>{30, 40}));
  // The clicks are heard once the loop runs, and the second press posts one although it changed no
  // check.
  loop.Pump(10);
  const std::vector<std::pair<int, int>> heard = {{30, BN_CLICKED}, {30, BN_CLICKED}};
  EXPECT_EQ(d.commands, heard);
  d.Close();
}

TEST_F(ControlKindsTest, AScriptPressesOnlyVisibleEnabledRadios) {
  constexpr int kHidden = 20, kOff = 30, kBox = 40, kBar = 50;
  const struct Case {
    int pressed;
    bool fits;
    std::vector<int> checked;
  } cases[] = {
      {10, true, {10}},  {kHidden, false, {}},
      {kOff, false, {}}, {kBox, false, {}},  // a group box is no button
      {kBar, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    // The front-end is shared by the cases, so what the last one left is cleared first.
    headless().Clear();
    KindsDialog d({{10, R}, {kHidden, R}, {kOff, R}, {kBox, G}, {kBar, ControlKind::kProgress}});
    d.ShowItem(kHidden, false);
    d.EnableItem(kOff, false);
    // The second answer ends the dialog whether or not the first one fits. A press that does not
    // fit is dropped and marks the record.
    headless().SetScript({Answer::Press(c.pressed), Answer::Press(IDOK)});
    EXPECT_EQ(d.RunModal(), IDOK);
    EXPECT_EQ(Checked(d), c.checked);
    EXPECT_EQ(headless().record().back().scriptMismatch, !c.fits);
    // A radio's click and OK's make two; a dropped press leaves OK's alone.
    EXPECT_EQ(d.commands.size(), c.fits ? 2u : 1u);
  }
}

// A bar is echoed by its position and range in place of its text, while checked radios and check
// boxes keep their text and gain a mark.
TEST_F(ControlKindsTest, TheEchoedPromptShowsCheckedChoicesAndWhereABarStands) {
  KindsDialog d({{10, G}, {20, R}, {30, R}, {40, C}, {50, ControlKind::kProgress}});
  d.SetCheck(30, true);
  d.SetCheck(40, true);
  d.SetProgressRange(50, 0, 8);
  d.SetProgressPosition(50, 3);
  headless().SetScript({Answer::Press(IDOK)});
  d.RunModal();
  EXPECT_EQ(PromptLine(headless().record().back()),
            "ui: dialog 700 \"Kinds\" | 10:\"c10\" | 20:\"c20\" | 30:\"c30\" (checked) | "
            "40:\"c40\" (checked) | 50:progress 3 of 0 to 8 | 1:\"OK\"");
}

// The steps act on one bar, so their order matters. A new bar's range ends at 100, which turns 140
// into 100; later the range 0 to 10 pulls a position of 150 down to 10.
TEST_F(ControlKindsTest, AProgressBarKeepsItsPositionWithinItsRange) {
  constexpr int kBar = 10, kRadio = 20;
  KindsDialog d({{kBar, ControlKind::kProgress}, {kRadio, R}});
  const struct Step {
    const char* what;
    bool range;  // else a position
    // The low and high ends of a range; a position step uses the first alone.
    int a, b;
    bool taken;
    int position;
  } steps[] = {
      {"within", false, 40, 0, true, 40},
      {"above", false, 140, 0, true, 100},
      {"below", false, -5, 0, true, 0},
      {"a range that holds it", true, -10, 200, true, 0},
      {"within the wider range", false, 150, 0, true, 150},
      {"the range moves under it", true, 0, 10, true, 10},
      {"an empty range", true, 5, 5, false, 10},
      {"a range upside down", true, 10, 0, false, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.range ? d.SetProgressRange(kBar, s.a, s.b) : d.SetProgressPosition(kBar, s.a),
              s.taken);
    EXPECT_EQ(d.ProgressPosition(kBar), s.position);
  }
  // The two refused ranges changed nothing: the last one taken, 0 to 10, still stands.
  const Control* bar = d.FindControl(kBar);
  EXPECT_EQ(bar->low, 0);
  EXPECT_EQ(bar->high, 10);
  // Only a progress bar has a range.
  EXPECT_FALSE(d.SetProgressRange(kRadio, 0, 10));
  EXPECT_FALSE(d.SetProgressPosition(kRadio, 1));
  EXPECT_FALSE(d.SetProgressPosition(99, 1));
  // A control that is no bar reads as 0, the same as a bar standing at 0.
  EXPECT_EQ(d.ProgressPosition(kRadio), 0);
}

}  // namespace
