// Double clicks and control fonts through the dialog model: what a double
// click posts and when it is refused, how it pairs with the click before it,
// the script's form of it, and a control's own font as front-ends see it.
#include <functional>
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

enum : int {
  kList = 100,
  kHiddenList = 101,
  kOffList = 102,
  kCombo = 103,
  kLabel = 104,
  kEdit = 105,
  kButton = 106,
  kHiddenButton = 107,
  kOffButton = 108,
  kCheck = 109,
  kRadioA = 110,
  kRadioB = 111,
};

using Heard = std::vector<std::pair<int, int>>;

// Every kind of control, with a hidden and a disabled list and button; it
// remembers the commands it heard.
class ClickDialog : public Dialog {
 public:
  ClickDialog() : Dialog(700, "Clicks") {
    for (int id : {kList, kHiddenList, kOffList}) AddControl(id, ControlKind::kList);
    AddControl(kCombo, ControlKind::kCombo);
    for (int id : {kList, kHiddenList, kOffList, kCombo}) SetItems(id, {"a", "b", "c"});
    AddControl(kLabel, ControlKind::kStatic, "label");
    AddControl(kEdit, ControlKind::kEdit);
    for (int id : {kButton, kHiddenButton, kOffButton}) AddControl(id, ControlKind::kButton, "B");
    AddControl(kCheck, ControlKind::kCheckBox, "&Check");
    AddControl(kRadioA, ControlKind::kRadio, "A");
    AddControl(kRadioB, ControlKind::kRadio, "B");
    AddControl(IDOK, ControlKind::kButton, "OK");
    ShowItem(kHiddenList, false);
    ShowItem(kHiddenButton, false);
    EnableItem(kOffList, false);
    EnableItem(kOffButton, false);
  }
  ~ClickDialog() override { Destroy(); }

  Heard heard;

 protected:
  void OnCommand(int id, int code) override {
    heard.emplace_back(id, code);
    Dialog::OnCommand(id, code);
  }
};

class DoubleClickTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(dialog.Open());
  }
  void TearDown() override {
    dialog.Close();
    UiTest::TearDown();
  }
  Heard Take() {
    loop.Pump(10);
    return std::exchange(dialog.heard, {});
  }
  ClickDialog dialog;
};

TEST_F(DoubleClickTest, IsRefusedForWhatCannotBeDoubleClicked) {
  const struct {
    const char* what;
    int id;
    int index;
  } cases[] = {
      {"hidden list", kHiddenList, 0},
      {"disabled list", kOffList, 0},
      {"list, no item", kList, -1},
      {"list, past its items", kList, 3},
      {"combo", kCombo, 0},
      {"label", kLabel, -1},
      {"edit", kEdit, -1},
      {"hidden button", kHiddenButton, -1},
      {"disabled button", kOffButton, -1},
      {"no such control", 4242, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(dialog.DoubleClick(c.id, c.index));
    EXPECT_EQ(Take(), (Heard{}));
  }
  for (int id : {kList, kHiddenList, kOffList}) EXPECT_EQ(dialog.Selection(id), -1);
  dialog.Close();
  EXPECT_FALSE(dialog.DoubleClick(kButton));  // not open
  EXPECT_FALSE(dialog.DoubleClick(kList, 0));
}

// The second click of a pair meets the control as it is now.
TEST_F(DoubleClickTest, IsRefusedWhenTheControlChangedSinceItsClick) {
  const struct {
    const char* what;
    int id;
    int index;
    std::function<void(Dialog&)> change;
  } cases[] = {
      {"list disabled", kList, 1, [](Dialog& d) { d.EnableItem(kList, false); }},
      {"list hidden", kList, 1, [](Dialog& d) { d.ShowItem(kList, false); }},
      {"item gone", kList, 1, [](Dialog& d) { d.SetItems(kList, {"a"}); }},
      {"button disabled", kButton, -1, [](Dialog& d) { d.EnableItem(kButton, false); }},
      {"button hidden", kButton, -1, [](Dialog& d) { d.ShowItem(kButton, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.index < 0 ? dialog.Press(c.id) : dialog.Select(c.id, c.index));
    Take();
    c.change(dialog);
    EXPECT_FALSE(dialog.DoubleClick(c.id, c.index));
    EXPECT_EQ(Take(), Heard{});
    dialog.EnableItem(c.id, true);
    dialog.ShowItem(c.id, true);
    dialog.SetItems(kList, {"a", "b", "c"});
  }
}

TEST_F(DoubleClickTest, PostsTheClickThenTheDoubleClick) {
  EXPECT_TRUE(dialog.DoubleClick(kList, 2));
  EXPECT_EQ(dialog.Selection(kList), 2);
  EXPECT_EQ(Take(), (Heard{{kList, LBN_SELCHANGE}, {kList, LBN_DBLCLK}}));

  EXPECT_TRUE(dialog.DoubleClick(kButton, 5));  // a button has no items: the index is unused
  EXPECT_EQ(Take(), (Heard{{kButton, BN_CLICKED}, {kButton, BN_DOUBLECLICKED}}));

  EXPECT_TRUE(dialog.DoubleClick(kCheck));
  EXPECT_TRUE(dialog.IsChecked(kCheck));  // toggled by the one click
  EXPECT_EQ(Take(), (Heard{{kCheck, BN_CLICKED}, {kCheck, BN_DOUBLECLICKED}}));

  dialog.SetCheck(kRadioA, true);
  EXPECT_TRUE(dialog.DoubleClick(kRadioB));
  EXPECT_TRUE(dialog.IsChecked(kRadioB));
  EXPECT_FALSE(dialog.IsChecked(kRadioA));
  EXPECT_EQ(Take(), (Heard{{kRadioB, BN_CLICKED}, {kRadioB, BN_DOUBLECLICKED}}));
}

// A toolkit reports the first click of a double click as a click; the double
// click that follows must not add a second one.
TEST_F(DoubleClickTest, PairsWithTheClickJustBeforeIt) {
  EXPECT_TRUE(dialog.Press(kCheck));
  EXPECT_TRUE(dialog.DoubleClick(kCheck));
  EXPECT_TRUE(dialog.IsChecked(kCheck));  // toggled once, not twice
  EXPECT_EQ(Take(), (Heard{{kCheck, BN_CLICKED}, {kCheck, BN_DOUBLECLICKED}}));

  EXPECT_TRUE(dialog.Select(kList, 1));
  EXPECT_TRUE(dialog.DoubleClick(kList, 1));
  EXPECT_EQ(Take(), (Heard{{kList, LBN_SELCHANGE}, {kList, LBN_DBLCLK}}));

  // Not a pair: another item, another control between, another action between.
  EXPECT_TRUE(dialog.Select(kList, 0));
  EXPECT_TRUE(dialog.DoubleClick(kList, 1));
  EXPECT_EQ(dialog.Selection(kList), 1);
  EXPECT_EQ(Take(), (Heard{{kList, LBN_SELCHANGE}, {kList, LBN_SELCHANGE}, {kList, LBN_DBLCLK}}));

  EXPECT_TRUE(dialog.Press(kRadioA));
  EXPECT_TRUE(dialog.Press(kButton));
  EXPECT_TRUE(dialog.DoubleClick(kRadioA));
  EXPECT_EQ(Take(), (Heard{{kRadioA, BN_CLICKED},
                           {kButton, BN_CLICKED},
                           {kRadioA, BN_CLICKED},
                           {kRadioA, BN_DOUBLECLICKED}}));

  EXPECT_TRUE(dialog.Press(kButton));
  EXPECT_TRUE(dialog.TypeText(kEdit, "x"));
  EXPECT_TRUE(dialog.DoubleClick(kButton));
  // Typing is heard at once, before the posted click.
  EXPECT_EQ(Take(), (Heard{{kEdit, static_cast<int>(EN_CHANGE)},
                           {kButton, BN_CLICKED},
                           {kButton, BN_CLICKED},
                           {kButton, BN_DOUBLECLICKED}}));

  // A double click ends its pair: the next one clicks again.
  EXPECT_TRUE(dialog.DoubleClick(kButton));
  EXPECT_EQ(Take(), (Heard{{kButton, BN_CLICKED}, {kButton, BN_DOUBLECLICKED}}));

  // Nor does a click before the dialog last opened count.
  EXPECT_TRUE(dialog.Press(kButton));
  EXPECT_EQ(Take(), (Heard{{kButton, BN_CLICKED}}));
  dialog.Close();
  ASSERT_TRUE(dialog.Open());
  EXPECT_TRUE(dialog.DoubleClick(kButton));
  EXPECT_EQ(Take(), (Heard{{kButton, BN_CLICKED}, {kButton, BN_DOUBLECLICKED}}));
}

TEST_F(DoubleClickTest, AScriptDoubleClicksAModalDialog) {
  dialog.Close();
  // The last does not fit (past the items): dropped, and OK, the default, ends it.
  headless().SetScript(
      {Answer::DoubleClick(kList, 1), Answer::DoubleClick(kRadioB), Answer::DoubleClick(kList, 7)});
  EXPECT_EQ(dialog.RunModal(), IDOK);
  EXPECT_EQ(dialog.heard, (Heard{{kList, LBN_SELCHANGE},
                                 {kList, LBN_DBLCLK},
                                 {kRadioB, BN_CLICKED},
                                 {kRadioB, BN_DOUBLECLICKED},
                                 {IDOK, BN_CLICKED}}));
  const ShownDialog& shown = headless().record().back();
  EXPECT_TRUE(shown.scriptMismatch);
  EXPECT_EQ(OutcomeLine(shown),
            "ui: \"Clicks\" -> 1 (dblclick 100 1 by script; dblclick 111 by script; press 1 by "
            "default) [script answer did not fit]");
}

// What a front-end is told of a change while the dialog is open.
class FontNotes : public FrontEnd {
 public:
  std::vector<std::string> notes;
  void DialogShown(Dialog&) override {}
  void DialogChanged(Dialog&, const Control* c) override {
    if (c && c->font) notes.push_back(std::to_string(c->id) + " " + c->font->face);
  }
  void AnswerWanted(Dialog&) override {}
  void DialogHidden(Dialog&, int) override {}
  void WaitCursorChanged(bool) override {}
};

TEST_F(UiTest, AControlsFontIsKeptAndToldToTheFrontEnd) {
  const FontSpec courier{.face = "Courier New", .height = 14, .weight = 0};
  ClickDialog dialog;
  EXPECT_FALSE(dialog.SetItemFont(4242, courier));
  EXPECT_FALSE(dialog.FindControl(kEdit)->font.has_value());  // the dialog's, at first
  EXPECT_TRUE(dialog.SetItemFont(kEdit, courier));
  EXPECT_EQ(dialog.FindControl(kEdit)->font, courier);

  FontNotes notes;
  SetFrontEnd(&notes);
  ASSERT_TRUE(dialog.Open());
  EXPECT_TRUE(dialog.SetItemFont(kLabel, courier));
  dialog.Close();
  SetFrontEnd(nullptr);
  EXPECT_EQ(notes.notes, (std::vector<std::string>{"104 Courier New"}));
}

TEST_F(UiTest, TheEchoedPromptNamesAControlsOwnFont) {
  ShownDialog entry;
  entry.caption = "Log";
  Control text;
  text.id = 163;
  text.kind = ControlKind::kEdit;
  text.font = FontSpec{.face = "Courier New", .height = 14, .weight = 0};
  Control label;
  label.id = 10034;
  label.text = "Tandry";
  label.font = FontSpec{.face = "MS Sans Serif", .height = -13, .weight = 700};
  Control plain;
  plain.id = 1;
  plain.kind = ControlKind::kButton;
  plain.text = "OK";
  entry.controls = {text, label, plain};
  EXPECT_EQ(PromptLine(entry),
            "ui: window \"Log\" | 163:\"\" (font \"Courier New\" 14 0) | 10034:\"Tandry\" (font "
            "\"MS Sans Serif\" -13 700) | 1:\"OK\"");
}

}  // namespace
