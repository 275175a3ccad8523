// Radios, group boxes and progress bars in the Qt front-end: the widgets
// they become, where they stand, and the model and the window kept in step
// both ways, also when the model adds or replaces controls while shown.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui_qt/tests/qt_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;
using platform::ui_qt::DialogWindow;
using qt_test::WidgetOf;

class Choices : public Dialog {
 public:
  enum : int {
    kBox = 10,
    kFirst = 11,
    kSecond = 12,
    kCheck = 13,
    kLabel = 14,
    kThird = 15,
    kFourth = 16,
    kBar = 17
  };
  Choices() : Dialog(910, "Choices") {
    AddControl(kBox, ControlKind::kGroupBox, "&Mode").enclosed = 2;
    AddControl(kFirst, ControlKind::kRadio, "&First");
    AddControl(kSecond, ControlKind::kRadio, "&Second");
    AddControl(kCheck, ControlKind::kCheckBox, "&Remember");
    AddControl(kLabel, ControlKind::kStatic, "Speed");
    AddControl(kThird, ControlKind::kRadio, "&Third");
    AddControl(kFourth, ControlKind::kRadio, "F&ourth");
    AddControl(kBar, ControlKind::kProgress);
    AddControl(IDOK, ControlKind::kButton, "OK");
  }
  ~Choices() override { Destroy(); }
  std::vector<std::pair<int, int>> commands;

 protected:
  void OnCommand(int id, int code) override {
    commands.emplace_back(id, code);
    Dialog::OnCommand(id, code);
  }
};

class QtKindsTest : public qt_test::QtTest {};

TEST_F(QtKindsTest, RadiosGroupBoxesAndBarsFollowTheModelAndReportTheUser) {
  Choices d;
  d.SetCheck(Choices::kFirst, true);
  d.SetCheck(Choices::kFourth, true);
  d.SetProgressRange(Choices::kBar, 0, 40);
  d.SetProgressPosition(Choices::kBar, 10);
  ASSERT_TRUE(d.Open());
  DialogWindow* w = frontEnd->WindowOf(d);
  ASSERT_NE(w, nullptr);
  auto* box = WidgetOf<QGroupBox>(*w, Choices::kBox);
  auto* first = WidgetOf<QRadioButton>(*w, Choices::kFirst);
  auto* second = WidgetOf<QRadioButton>(*w, Choices::kSecond);
  auto* third = WidgetOf<QRadioButton>(*w, Choices::kThird);
  auto* fourth = WidgetOf<QRadioButton>(*w, Choices::kFourth);
  auto* check = WidgetOf<QCheckBox>(*w, Choices::kCheck);
  auto* bar = WidgetOf<QProgressBar>(*w, Choices::kBar);
  ASSERT_TRUE(box && first && second && third && fourth && check && bar);

  // The box frames the two controls it encloses and no more.
  EXPECT_EQ(box->title(), "&Mode");
  EXPECT_EQ(first->parentWidget(), box);
  EXPECT_EQ(second->parentWidget(), box);
  EXPECT_NE(check->parentWidget(), box);
  EXPECT_NE(third->parentWidget(), box);
  // Each run of radios is an exclusive group of its own.
  QButtonGroup* upper = w->RadioGroupOf(Choices::kFirst);
  ASSERT_NE(upper, nullptr);
  EXPECT_TRUE(upper->exclusive());
  EXPECT_EQ(upper->buttons().size(), 2);
  EXPECT_EQ(w->RadioGroupOf(Choices::kSecond), upper);
  EXPECT_NE(w->RadioGroupOf(Choices::kThird), upper);
  EXPECT_EQ(w->RadioGroupOf(Choices::kThird), w->RadioGroupOf(Choices::kFourth));
  EXPECT_TRUE(first->isChecked());
  EXPECT_TRUE(fourth->isChecked());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->value(), 10);
  qt_test::Screenshot(*w, "control-kinds");

  // The model's changes show, a group left with none checked too.
  d.SetCheck(Choices::kSecond, true);
  EXPECT_FALSE(first->isChecked());
  EXPECT_TRUE(second->isChecked());
  d.SetCheck(Choices::kSecond, false);
  EXPECT_FALSE(first->isChecked());
  EXPECT_FALSE(second->isChecked());
  EXPECT_TRUE(upper->exclusive());
  EXPECT_TRUE(fourth->isChecked()) << "the other group is left alone";
  d.SetProgressPosition(Choices::kBar, 30);
  EXPECT_EQ(bar->value(), 30);
  d.SetProgressRange(Choices::kBar, 0, 20);
  EXPECT_EQ(bar->maximum(), 20);
  EXPECT_EQ(bar->value(), 20);
  d.ShowItem(Choices::kThird, false);
  EXPECT_TRUE(third->isHidden());

  // A click reaches the model from the loop; the model clears the rest of
  // the group, and the window shows what the model holds.
  first->click();
  EXPECT_FALSE(d.IsChecked(Choices::kFirst));
  loop.Pump(20);
  EXPECT_TRUE(d.IsChecked(Choices::kFirst));
  EXPECT_FALSE(d.IsChecked(Choices::kSecond));
  EXPECT_TRUE(d.IsChecked(Choices::kFourth));
  EXPECT_EQ(d.commands, (std::vector<std::pair<int, int>>{{Choices::kFirst, BN_CLICKED}}));
  // A radio the model has disabled does not take a click the user somehow made.
  d.EnableItem(Choices::kSecond, false);
  second->setChecked(true);
  emit second->clicked(true);
  EXPECT_FALSE(first->isChecked());
  loop.Pump(20);
  EXPECT_TRUE(first->isChecked());
  EXPECT_FALSE(second->isChecked());
  EXPECT_TRUE(d.IsChecked(Choices::kFirst));
  EXPECT_EQ(d.commands.size(), 1u);
  d.Close();
}

TEST_F(QtKindsTest, ABoxInsideAnotherEndsWithItsOuterBoxAtTheLatest) {
  constexpr int kOuter = 10, kInner = 11, kA = 12, kB = 13, kAfter = 14;
  Dialog d(911, "Boxes");
  d.AddControl(kOuter, ControlKind::kGroupBox, "Outer").enclosed = 3;
  d.AddControl(kInner, ControlKind::kGroupBox, "Inner").enclosed = 5;  // more than is left
  d.AddControl(kA, ControlKind::kCheckBox, "A");
  d.AddControl(kB, ControlKind::kCheckBox, "B");
  d.AddControl(kAfter, ControlKind::kCheckBox, "After");
  ASSERT_TRUE(d.Open());
  DialogWindow* w = frontEnd->WindowOf(d);
  ASSERT_NE(w, nullptr);
  QWidget* outer = WidgetOf(*w, kOuter);
  QWidget* inner = WidgetOf(*w, kInner);
  ASSERT_TRUE(outer && inner);
  EXPECT_EQ(inner->parentWidget(), outer);
  EXPECT_EQ(WidgetOf(*w, kA)->parentWidget(), inner);
  EXPECT_EQ(WidgetOf(*w, kB)->parentWidget(), inner);
  EXPECT_EQ(WidgetOf(*w, kAfter)->parentWidget(), w);
  qt_test::Screenshot(*w, "nested-boxes");
  d.Close();
}

}  // namespace

TEST_F(QtKindsTest, ControlsAddedOrReplacedAfterShowingGetTheirOwnWidgets) {
  Choices d;
  ASSERT_TRUE(d.Open());
  DialogWindow* w = frontEnd->WindowOf(d);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(WidgetOf<QCheckBox>(*w, Choices::kCheck), nullptr);

  // A control added while open shows, in its place in control order.
  constexpr int kLate = 30;
  d.AddControl(kLate, ControlKind::kCheckBox, "&Later");
  auto* late = WidgetOf<QCheckBox>(*w, kLate);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->text(), "&Later");
  // The rebuilt window still shows what the model held before.
  d.SetCheck(Choices::kSecond, true);
  auto* second = WidgetOf<QRadioButton>(*w, Choices::kSecond);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isChecked());
  EXPECT_EQ(WidgetOf<QRadioButton>(*w, Choices::kFirst)->parentWidget(),
            WidgetOf<QGroupBox>(*w, Choices::kBox));

  // A control replaced by another kind becomes that kind's widget and answers as one.
  d.AddControl(Choices::kLabel, ControlKind::kButton, "&Go");
  EXPECT_EQ(WidgetOf<QLabel>(*w, Choices::kLabel), nullptr);
  auto* go = WidgetOf<QPushButton>(*w, Choices::kLabel);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "&Go");
  go->click();
  loop.Pump(20);
  ASSERT_FALSE(d.commands.empty());
  EXPECT_EQ(d.commands.back(), (std::pair<int, int>{Choices::kLabel, BN_CLICKED}));

  // An edit replaced by one of lines after showing shows them as lines.
  constexpr int kText = 31;
  d.AddControl(kText, ControlKind::kEdit, "one line");
  ASSERT_NE(WidgetOf<QLineEdit>(*w, kText), nullptr);
  Control& lines = d.AddControl(kText, ControlKind::kEdit);
  lines.multiline = true;
  lines.readOnly = true;
  d.SetItemText(kText, "first\nsecond\n");
  auto* area = WidgetOf<QPlainTextEdit>(*w, kText);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->toPlainText(), "first\nsecond\n");
  EXPECT_TRUE(area->isReadOnly());
  d.Close();
}
