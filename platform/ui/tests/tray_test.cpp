/*
 * Adds, changes, clicks and removes tray icons and tracks popup menus, with a RecordingWindow as
 * their owner. An icon is found by its window and id together, and successful changes are logged
 * in the headless front-end's tray record. Clicks and menu choices are posted to the owner, so
 * they show up in main.seen only after loop.Pump has run. The icon list outlives a single test,
 * which is why the fixture empties it at the end.
 */
#include "platform/ui/tray.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgloop/tests/loop_test_util.h"
#include "platform/ui/menu.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;
using msgloop_test::RecordingWindow;
using msgloop_test::Seen;
using ui_test::UiTest;

constexpr uint32_t kIconId = 10021;
constexpr uint32_t kTrayMessage = 0x8064;

class TrayTest : public UiTest {
 protected:
  // The window is made for each test because an icon needs an owner: NIM_ADD with window 0 is
  // refused.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(main.Create("Skerrow", "Tandry Manager"), 0u);
  }
  void TearDown() override {
    // Walks a copy, since each NIM_DELETE changes the icon list. An icon left behind would upset
    // the next test's counts.
    for (const TrayIcon& icon : std::vector<TrayIcon>(TrayIcons())) {
      ShellNotifyIcon(NIM_DELETE, NotifyIconData{.hwnd = icon.hwnd, .id = icon.id});
    }
    UiTest::TearDown();
  }
  // The flags name the fields that count, so this one sets message, picture and tip together.
  // Tests that need less build their own data with fewer flags.
  NotifyIconData Icon(std::string tip) const {
    return NotifyIconData{.hwnd = main.hwnd(),
                          .id = kIconId,
                          .flags = NIF_MESSAGE | NIF_ICON | NIF_TIP,
                          .callbackMessage = kTrayMessage,
                          .icon = 10021,
                          .tip = std::move(tip)};
  }

  RecordingWindow main;
};

TEST_F(TrayTest, TipIsCutToSixtyThreeCharacters) {
  // 13 characters of text and 100 sevens make 113; the cut at 63 keeps the text and the first 50
  // sevens.
  const std::string longTip = "Last Tandry: " + std::string(100, '7');
  struct Case {
    std::string tip;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"Last Tandry: <none>", "Last Tandry: <none>"},
      {std::string(63, 'x'), std::string(63, 'x')},
      {std::string(64, 'x'), std::string(63, 'x')},
      {longTip, longTip.substr(0, 63)},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip.size());
    // Clear empties the tray record too, so each case sees just its own three events.
    headless().Clear();
    ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Icon(c.tip)));
    ASSERT_NE(FindTrayIcon(main.hwnd(), kIconId), nullptr);
    EXPECT_EQ(FindTrayIcon(main.hwnd(), kIconId)->tip, c.kept);
    // The doubled tip shows that a change is cut like an add: 63 characters become 126 and are cut
    // back to 63, while the 19 of the first case become 38 and stay whole.
    ASSERT_TRUE(ShellNotifyIcon(
        NIM_MODIFY,
        NotifyIconData{
            .hwnd = main.hwnd(), .id = kIconId, .flags = NIF_TIP, .tip = c.tip + c.tip}));
    EXPECT_EQ(FindTrayIcon(main.hwnd(), kIconId)->tip, (c.tip + c.tip).substr(0, 63));
    // The icon has to go before the next case, as a second NIM_ADD for the same window and id is
    // refused.
    ASSERT_TRUE(ShellNotifyIcon(NIM_DELETE, Icon({})));

    const auto& events = headless().trayRecord();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].change, TrayChange::kAdded);
    EXPECT_EQ(events[0].icon.tip, c.kept);
    EXPECT_EQ(events[0].icon.icon, 10021);
    EXPECT_EQ(events[1].change, TrayChange::kModified);
    EXPECT_EQ(events[1].icon.icon, 10021);  // fields not flagged stay
    EXPECT_EQ(events[2].change, TrayChange::kRemoved);
  }
  EXPECT_TRUE(TrayIcons().empty());
}

TEST_F(TrayTest, OperationsCheckTheIconAndItsWindow) {
  EXPECT_FALSE(ShellNotifyIcon(NIM_MODIFY, Icon("tip")));  // not there yet
  EXPECT_FALSE(ShellNotifyIcon(NIM_DELETE, Icon("tip")));
  EXPECT_FALSE(ShellNotifyIcon(7, Icon("tip")));
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Icon("tip")));
  // A refused add must not touch the icon already there: its tip stays "tip", not "again".
  EXPECT_FALSE(ShellNotifyIcon(NIM_ADD, Icon("again")));
  EXPECT_EQ(TrayIcons().size(), 1u);
  EXPECT_EQ(TrayIcons()[0].tip, "tip");

  NotifyIconData orphan = Icon("orphan");
  orphan.hwnd = 0;
  EXPECT_FALSE(ShellNotifyIcon(NIM_ADD, orphan));
  // Only the one successful add is recorded; the five refused calls leave no event.
  EXPECT_EQ(headless().trayRecord().size(), 1u);
}

TEST_F(TrayTest, ClicksReachTheWindowAsPostedCallbackMessages) {
  ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, Icon("tip")));
  // The callback message carries the icon's id in its first parameter and the mouse message in its
  // second.
  auto tray = [](uint32_t mouse) { return Seen{kTrayMessage, kIconId, mouse}; };

  ASSERT_TRUE(ClickTrayIcon(main.hwnd(), kIconId, MouseButton::kRight));
  // Nothing arrives during the call itself; the messages wait in the queue until the loop is
  // pumped.
  EXPECT_TRUE(main.seen.empty());
  loop.Pump(10);
  EXPECT_EQ(main.seen, (std::vector<Seen>{tray(WM_RBUTTONDOWN), tray(WM_RBUTTONUP)}));

  main.seen.clear();
  ASSERT_TRUE(DoubleClickTrayIcon(main.hwnd(), kIconId, MouseButton::kLeft));
  loop.Pump(10);
  // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN, and each
  // press has its own button-up.
  EXPECT_EQ(main.seen, (std::vector<Seen>{tray(WM_LBUTTONDOWN), tray(WM_LBUTTONUP),
                                          tray(WM_LBUTTONDBLCLK), tray(WM_LBUTTONUP)}));

  // No callback message, no icon, or no window: nothing is posted.
  main.seen.clear();
  ASSERT_TRUE(ShellNotifyIcon(
      NIM_ADD, NotifyIconData{.hwnd = main.hwnd(), .id = 2, .flags = NIF_TIP, .tip = "quiet"}));
  EXPECT_FALSE(ClickTrayIcon(main.hwnd(), 2, MouseButton::kLeft));
  EXPECT_FALSE(ClickTrayIcon(main.hwnd(), 3, MouseButton::kLeft));
  // The handle is kept so that the click can still name the window once it has been destroyed.
  const Hwnd gone = main.hwnd();
  main.Destroy();
  EXPECT_FALSE(ClickTrayIcon(gone, kIconId, MouseButton::kLeft));
  loop.Pump(10);
  EXPECT_TRUE(main.seen.empty());
}

// Builds on the tray fixture to have its window as the menu's owner.
class MenuTest : public TrayTest {
 protected:
  // One entry for each state the tests need: checked, plain, greyed, and a separator, which has no
  // id of its own.
  Menu TrayMenu() const {
    Menu menu;
    menu.items = {{.id = 32774, .text = "&Local", .checked = true},
                  {.id = 32775, .text = "&Modem"},
                  {.id = 32776, .text = "&Setup...", .enabled = false},
                  {.separator = true},
                  {.id = 57665, .text = "E&xit"}};
    return menu;
  }
};

TEST_F(MenuTest, ChoiceIsPostedToTheOwnerAsACommand) {
  headless().SetScript({Answer::Choose(32775)});
  // The chosen id is returned at once and also posted to the owner, where it arrives only with the
  // pump below.
  EXPECT_EQ(TrackPopupMenu(TrayMenu(), main.hwnd()), 32775u);
  EXPECT_TRUE(main.seen.empty());
  loop.Pump(10);
  EXPECT_EQ(main.seen, (std::vector<Seen>{{WM_COMMAND, MakeCommandWParam(32775, 0), 0}}));

  ASSERT_EQ(headless().menus().size(), 1u);
  const ShownMenu& shown = headless().menus()[0];
  EXPECT_EQ(shown.owner, main.hwnd());
  EXPECT_EQ(shown.items, TrayMenu().items);
  EXPECT_EQ(shown.chosen, 32775u);
  // The separator leaves no mark in the line, so five items print as four.
  EXPECT_EQ(MenuLine(shown),
            "ui: menu for window " + std::to_string(main.hwnd()) +
                ": | 32774:\"&Local\" (checked) | 32775:\"&Modem\" | 32776:\"&Setup...\" (greyed) "
                "| 57665:\"E&xit\" -> 32775");
}

TEST_F(MenuTest, GreyedOrMissingChoiceAndDismissalPostNothing) {
  struct Case {
    std::vector<Answer> script;
    size_t left;
    bool mismatch;
  };
  // A choice the menu cannot take is used up and marked as a mismatch. An answer of another kind
  // stays in the script and is no mismatch; the menu then closes as if dismissed.
  const std::vector<Case> cases = {
      {{Answer::Choose(32776)}, 0, true},  // greyed
      {{Answer::Choose(4242)}, 0, true},
      {{}, 0, false},                     // dismissed
      {{Answer::Press(IDOK)}, 1, false},  // a dialog's answer waits for its dialog
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.empty() ? "none" : c.script[0].Describe());
    headless().Clear();
    headless().SetScript(c.script);
    EXPECT_EQ(TrackPopupMenu(TrayMenu(), main.hwnd()), 0u);
    loop.Pump(10);
    EXPECT_TRUE(main.seen.empty());
    EXPECT_EQ(headless().ScriptLeft(), c.left);
    EXPECT_EQ(headless().menus().at(0).scriptMismatch, c.mismatch);
  }
}

TEST_F(MenuTest, MenuEditsFindItemsById) {
  Menu menu = TrayMenu();
  EXPECT_FALSE(menu.DeleteItem(32781));
  EXPECT_TRUE(menu.DeleteItem(32775));
  EXPECT_EQ(menu.Find(32775), nullptr);
  EXPECT_TRUE(menu.EnableItem(32776, true));
  EXPECT_TRUE(menu.IsChoosable(32776));
  EXPECT_TRUE(menu.CheckItem(32774, false));
  // CheckItem's result tells whether the item was found, not its new state, so the mark is checked
  // separately.
  EXPECT_FALSE(menu.Find(32774)->checked);
  EXPECT_FALSE(menu.IsChoosable(0));  // the separator
  // Five items less the deleted one; the separator still counts.
  EXPECT_EQ(menu.items.size(), 4u);
}

}  // namespace
