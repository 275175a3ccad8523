/*
 * Checks dialogs that count down in their caption and end themselves, along with the problem and
 * notifying dialogs built on that behaviour. A test queues actions at chosen moments of virtual
 * time, starts it and then calls DoModal, which blocks while the actions run from inside its loop.
 * Two front-ends are used: the headless one answers a dialog that does not end itself, and the
 * other leaves it open so that a test can watch it. The dismiss time has to be set before the
 * dialog opens.
 */
#include "platform/ui/toolkit/timed_dialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings/settings_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit/problem_dialog.h"
#include "platform/ui/toolkit/tests/toolkit_test_util.h"
#include "platform/ui/toolkit/toolkit_resources.h"

namespace {

using namespace platform;
using namespace platform::ui;
using toolkit_test::NobodyThere;
using toolkit_test::ToolkitTest;
using toolkit_test::VirtualTime;

constexpr int kPromptTemplate = 159;  // not one of the toolkit's: the prompt adds its controls
constexpr int kNameEdit = 142;
constexpr int kInertButton = 1234;  // a button the dialog does nothing with
constexpr int kListCombo = 1235;
const std::string kCaption = "Tandry Manager";

// The exact caption expected while counting; the dialog's own caption stays in front of it.
std::string Countdown(int seconds) {
  return kCaption + " (" + std::to_string(seconds) + " seconds until dismissed)";
}

// A prompt with something to click, to pick from and to type in, so that the tests can tell which
// kinds of input stop the countdown.
class Prompt : public CTimedPromptDialog {
 public:
  Prompt() : CTimedPromptDialog(kPromptTemplate, 0) {
    SetCaption(kCaption);
    AddControl(-1, ControlKind::kStatic, "Create a new account on this PC?");
    AddControl(kNameEdit, ControlKind::kEdit);
    AddControl(kListCombo, ControlKind::kCombo);
    AddControl(kInertButton, ControlKind::kButton, "&More");
    AddControl(IDOK, ControlKind::kButton, "OK");
    AddControl(IDCANCEL, ControlKind::kButton, "Cancel");
  }
};

// No value removes the setting. The result of the deletion is ignored, since there may be nothing
// to delete. A failed ASSERT leaves this helper and not the calling test, though the test is still
// marked as failed.
void StoreDismissSeconds(std::optional<uint32_t> seconds) {
  const std::string section = std::string(kSuiteKey) + "\\Tandry Manager";
  SettingsStore& store = SettingsStore::ForCurrentUser();
  if (seconds) {
    ASSERT_TRUE(store.SetNumber(section, "DefaultDismissTime", *seconds));
  } else {
    store.DeleteValue(section, "DefaultDismissTime");
  }
}

class TimedDialogTest : public ToolkitTest {};

TEST_F(TimedDialogTest, UnansweredPromptCountsDownInItsCaptionAndEndsAfterSixtySeconds) {
  Prompt prompt;
  LoadDismissTime(prompt);  // nothing stored: 60 seconds
  ASSERT_EQ(prompt.dismissTime(), 60000u);
  VirtualTime time(clock);
  std::string afterOneSecond, justBeforeTheEnd;
  // The probes sit 5 ms clear of a tick, so it is certain which caption is showing: just after the
  // first tick it says 59, and just before the last one it says 1.
  time.At(1005, [&] { afterOneSecond = prompt.caption(); });
  time.At(59995, [&] { justBeforeTheEnd = prompt.caption(); });
  // Must come before DoModal, which does not return until the dialog has ended.
  time.Start();

  EXPECT_EQ(prompt.DoModal(), IDTIMEOUT);
  EXPECT_TRUE(time.EndedAt(60000)) << time.elapsed();
  EXPECT_EQ(afterOneSecond, Countdown(59));
  EXPECT_EQ(justBeforeTheEnd, Countdown(1));
  EXPECT_EQ(prompt.caption(), kCaption);

  const ShownDialog& shown = headless().record().at(0);
  EXPECT_EQ(shown.caption, kCaption);
  ASSERT_EQ(shown.captions.size(), 60u);  // 59 countdown captions, then the first one back
  // The caption changes on each tick but the last, from 59 at index 0 down to 1 at index 58. The
  // sixtieth tick ends the dialog and puts the original back.
  for (int i = 0; i < 59; ++i) EXPECT_EQ(shown.captions[i], Countdown(59 - i));
  EXPECT_EQ(shown.captions.back(), kCaption);
  EXPECT_TRUE(shown.placement.topmost);
  EXPECT_EQ(shown.placement.centring, Centring::kOverOwner);
  ASSERT_EQ(shown.answers.size(), 1u);
  EXPECT_EQ(shown.answers[0].answer.kind, Answer::Kind::kTimeOut);
  EXPECT_EQ(shown.result, IDTIMEOUT);
}

// Seconds are capped at 3600 before they become milliseconds. The order matters for 4294968: times
// 1000 it exceeds 32 bits and would wrap round to 704 ms. Zero is kept as zero and does not fall
// back to the default of 60 seconds.
TEST_F(TimedDialogTest, DismissTimeComesFromTheManagersSettingsInSeconds) {
  struct Case {
    std::optional<uint32_t> stored;
    uint32_t ms;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 60000}, {0, 0},          {5, 5000},
      {3600, 3600000},       {3601, 3600000}, {4294968, 3600000},
      {0xFFFFFFFF, 3600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    StoreDismissSeconds(c.stored);
    Prompt prompt;
    // A value that no case expects, so loading must replace it even when nothing is stored.
    prompt.SetDismissTime(12345);
    LoadDismissTime(prompt);
    EXPECT_EQ(prompt.dismissTime(), c.ms);
  }
  // A text where a number belongs counts as absent.
  ASSERT_TRUE(SettingsStore::ForCurrentUser().SetText(std::string(kSuiteKey) + "\\Tandry Manager",
                                                      "DefaultDismissTime", "5"));
  // The text replaces the last case's number. The result is the default, neither 5000 from reading
  // the text nor 3600000 from the old value.
  Prompt prompt;
  LoadDismissTime(prompt);
  EXPECT_EQ(prompt.dismissTime(), 60000u);
}

TEST_F(TimedDialogTest, DismissTimeOfZeroOrDismissingDisabledNeverEnds) {
  // The headless front-end would press the default button of a dialog that does not end itself, so
  // one that leaves it alone is needed to see it stay open.
  NobodyThere nobody;
  SetFrontEnd(&nobody);
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "zero");
    StoreDismissSeconds(disabled ? 5 : 0);
    Prompt prompt;
    LoadDismissTime(prompt);
    // Comes after loading, so a valid time of 5 seconds is in place and the switch alone keeps the
    // dialog from ending.
    if (disabled) prompt.EnableDismiss(false);
    VirtualTime time(clock, 1000);
    bool stillOpen = false;
    // An hour is the longest dismiss time that can be loaded, so a dialog still open here has
    // outlasted any countdown from the settings.
    time.At(3600 * 1000, [&] {
      stillOpen = prompt.isOpen();
      prompt.Press(IDOK);
    });
    time.Start(4000 * 1000);
    EXPECT_EQ(prompt.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(prompt.EndsItself());
    // A dialog that will not end itself never touches its caption, and it is not kept on top
    // either.
    EXPECT_TRUE(nobody.record().back().captions.empty());
    EXPECT_FALSE(nobody.record().back().placement.topmost);
  }
}

// Time is checked on whole-second ticks, and what remains is rounded up. For 2500 ms the first
// tick leaves 1500, shown as 2, the second leaves 500, shown as 1, and the third ends it at 3000.
// With 1 or 1000 ms the first tick already ends it, so the caption never changes and there is
// nothing to put back.
TEST_F(TimedDialogTest, DismissTimeOfPartSecondsEndsAtTheNextWholeSecond) {
  struct Case {
    uint32_t dismissMs;
    uint64_t endsAtMs;
    std::vector<std::string> captions;
  };
  const std::vector<Case> cases = {
      {2500, 3000, {Countdown(2), Countdown(1), kCaption}},
      {1500, 2000, {Countdown(1), kCaption}},
      {1, 1000, {}},
      {1000, 1000, {}},
      {3000, 3000, {Countdown(2), Countdown(1), kCaption}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dismissMs);
    headless().Clear();
    Prompt prompt;
    prompt.SetDismissTime(c.dismissMs);
    VirtualTime time(clock);
    time.Start(120 * 1000);
    EXPECT_EQ(prompt.DoModal(), IDTIMEOUT);
    EXPECT_TRUE(time.EndedAt(c.endsAtMs)) << time.elapsed();
    EXPECT_EQ(headless().record().at(0).captions, c.captions);
  }
}

TEST_F(TimedDialogTest, ClicksStopTheCountdownAndTypingDoesNot) {
  struct Case {
    const char* what;
    std::function<void(Prompt&)> act;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"button", [](Prompt& p) { p.Press(kInertButton); }, true},
      {"left mouse button", [](Prompt& p) { p.MouseDown(MouseButton::kLeft); }, true},
      {"right mouse button", [](Prompt& p) { p.MouseDown(MouseButton::kRight); }, true},
      {"list selection",
       [](Prompt& p) { PostMessage(p.hwnd(), WM_COMMAND, MakeCommandWParam(kListCombo, 1)); },
       true},
      {"typing", [](Prompt& p) { p.TypeText(kNameEdit, "Jane"); }, false},
  };
  NobodyThere nobody;
  SetFrontEnd(&nobody);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nobody.Clear();
    Prompt prompt;
    prompt.SetDismissTime(60000);
    VirtualTime time(clock);
    // Starts as the wrong answer, so the test fails if the probe at 3600 never runs.
    bool countingAfter = !c.stops;
    std::string captionAfter;
    // Three ticks have passed by now, leaving 57 in the caption. The probe 100 ms later still
    // comes before the fourth tick, so a restored caption can only come from the action.
    time.At(3500, [&] { c.act(prompt); });
    time.At(3600, [&] {
      countingAfter = prompt.counting();
      captionAfter = prompt.caption();
    });
    // Later than the full 60 seconds: a countdown that was still running has ended the dialog by
    // then, and only a stopped one gets to see this press.
    time.At(80000, [&] { prompt.Press(IDOK); });
    time.Start();
    const int result = prompt.DoModal();
    EXPECT_EQ(countingAfter, !c.stops);
    // A click switches dismissing off for the dialog, beyond halting the current count.
    EXPECT_EQ(prompt.dismissEnabled(), !c.stops);
    if (c.stops) {
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(captionAfter, kCaption);
      const std::vector<std::string> captions = {Countdown(59), Countdown(58), Countdown(57),
                                                 kCaption};
      EXPECT_EQ(nobody.record().at(0).captions, captions);
    } else {
      EXPECT_EQ(result, IDTIMEOUT);
      EXPECT_EQ(captionAfter, Countdown(57));
      EXPECT_TRUE(time.EndedAt(60000)) << time.elapsed();
      EXPECT_EQ(prompt.ItemText(kNameEdit), "Jane");
    }
  }
}

// A dialog that waits for its user.
struct Upper : Dialog {
  Upper() : Dialog(0, "Upper") { AddControl(IDOK, ControlKind::kButton, "OK"); }
  // Closes the window while the object is still an Upper, before the base part is torn down.
  ~Upper() override { Destroy(); }
};

// When the full period runs out, what lies on top decides. Under another dialog the prompt stops
// counting, restores its caption and waits for the press at 80000. Under a message box it ends
// with a time-out, but DoModal cannot return until the box's inner loop finishes at 70000.
TEST_F(TimedDialogTest, FullPeriodTickStopsTheCountdownUnderAnotherDialogButNotUnderABox) {
  // The user-interface thread is busy for 600 ms half-way, so the one-second
  // ticks fall behind the full period, as they do on a working PC.
  NobodyThere nobody;
  SetFrontEnd(&nobody);
  for (bool box : {false, true}) {
    SCOPED_TRACE(box ? "message box above" : "dialog above");
    nobody.Clear();
    Prompt prompt;
    LoadDismissTime(prompt);
    Upper upper;
    VirtualTime time(clock);
    bool countingAt65 = true;
    // Jumping the clock holds up the ticks, so the full period runs out before the sixtieth tick
    // has been handled.
    time.At(30500, [&] { clock.now += 600; });
    // This action blocks until the upper window closes. The later ones still run, from the inner
    // loop.
    time.At(40000, [&] {
      if (box) {
        MessageBox(prompt.hwnd(), "Working.", "Tandry", MB_OK);
      } else {
        upper.RunModal(prompt.hwnd());
      }
    });
    time.At(65000, [&] { countingAt65 = prompt.counting(); });
    // The last open dialog is the one on top, here the box or the upper dialog, not the prompt.
    time.At(70000, [&] { OpenDialogs().back()->Press(IDOK); });
    time.At(80000, [&] { prompt.Press(IDOK); });
    time.Start();

    const int result = prompt.DoModal();
    EXPECT_FALSE(countingAt65);
    EXPECT_EQ(prompt.caption(), kCaption);
    ASSERT_EQ(nobody.record().size(), 2u);
    if (box) {
      EXPECT_EQ(result, IDTIMEOUT);  // ended under the box, returned when it closed
      EXPECT_TRUE(time.EndedAt(70000)) << time.elapsed();
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_TRUE(time.EndedAt(80000)) << time.elapsed();
      EXPECT_EQ(nobody.record()[0].captions.back(), kCaption);
      // The entry before the restored caption: the count had got down to 1 when it was stopped.
      EXPECT_EQ(nobody.record()[0].captions.end()[-2], Countdown(1));
    }
  }
}

TEST_F(TimedDialogTest, CountdownStoppedByTheProgramStaysStoppedAndTheFrontEndIsAskedAgain) {
  {
    NobodyThere nobody;
    SetFrontEnd(&nobody);
    Prompt prompt;
    prompt.SetDismissTime(60000);
    VirtualTime time(clock);
    bool countingLater = true;
    time.At(2500, [&] { prompt.EnableDismiss(false); });
    // Switching dismissing back on does not resume the count. The check at 10000 would otherwise
    // find it running, and the press at 90000 would come too late.
    time.At(2600, [&] { prompt.EnableDismiss(true); });  // kept for the next opening only
    time.At(10000, [&] { countingLater = prompt.counting() || prompt.EndsItself(); });
    time.At(90000, [&] { prompt.Press(IDOK); });
    time.Start();
    EXPECT_EQ(prompt.DoModal(), IDOK);
    EXPECT_FALSE(countingLater);
    EXPECT_EQ(nobody.record().at(0).captions.back(), kCaption);
    // Takes the local front-end out of use before it is destroyed at the end of the block. The
    // headless one serves again from here, as the record read below shows.
    SetFrontEnd(nullptr);
  }
  // An unattended front-end answers a dialog that no longer ends itself.
  Prompt prompt;
  prompt.SetDismissTime(60000);
  VirtualTime time(clock);
  // The front-end is asked at opening and leaves the dialog to time out. Once the countdown is
  // stopped it is asked again and presses OK, which gives two answers and an end shortly after
  // 2500 ms.
  time.At(2500, [&] { prompt.EnableDismiss(false); });
  time.Start();
  EXPECT_EQ(prompt.DoModal(), IDOK);
  EXPECT_LT(time.elapsed(), 2600u);
  const ShownDialog& shown = headless().record().at(0);
  ASSERT_EQ(shown.answers.size(), 2u);
  EXPECT_EQ(shown.answers[0].answer.kind, Answer::Kind::kTimeOut);
  EXPECT_EQ(shown.answers[1].answer.button, IDOK);
}

// The first run is ended in mid-countdown, at 3500 ms. If the caption were not put back, the
// second opening would take the countdown text for its own. The queued press runs once, so the
// second run times out, and it counts from the full ten seconds, starting at 9.
TEST_F(TimedDialogTest, PlainTimedDialogEndedByAButtonOpensAgainWithItsOwnCaption) {
  struct Plain : CTimedDialog {
    Plain() : CTimedDialog(kPromptTemplate, 0) {
      SetCaption(kCaption);
      AddControl(IDOK, ControlKind::kButton, "OK");
    }
  } plain;
  plain.SetDismissTime(10000);
  VirtualTime time(clock);
  time.At(3500, [&] { plain.Press(IDOK); });
  time.Start();
  EXPECT_EQ(plain.DoModal(), IDOK);
  EXPECT_EQ(plain.caption(), kCaption);

  EXPECT_EQ(plain.DoModal(), IDTIMEOUT);
  EXPECT_EQ(headless().record().at(1).caption, kCaption);
  EXPECT_EQ(headless().record().at(1).captions.front(), Countdown(9));
}

class ProblemDialogTest : public ToolkitTest {};

TEST_F(ProblemDialogTest, TemplatesShowTheirTextsAndButtons) {
  struct Case {
    int templateId;
    const char* text;
    bool systemModal;
  };
  const std::vector<Case> cases = {
      {IDD_PROBLEM,
       "Synchronization generated one or more messages. Please see the Tandry Log for details.",
       false},
      {IDD_INTERRUPTED,
       "The Tandry operation was interrupted. Some of your data was NOT backed up.\n\nFor "
       "details, click 'View Log' below.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    headless().Clear();
    // Set after Clear and before DoModal, which asks for the answer. Without a scripted press the
    // dialog would run into its time-out.
    headless().SetScript({Answer::Press(IDOK)});
    CProblemDlg problem(c.templateId, 0);
    LoadDismissTime(problem);
    EXPECT_EQ(problem.DoModal(), IDOK);
    const ShownDialog& shown = headless().record().at(0);
    EXPECT_EQ(shown.templateId, c.templateId);
    EXPECT_EQ(shown.caption, "Tandry Problem");
    std::vector<std::pair<int, std::string>> texts;
    int icon = 0;
    // The icon is picked out by kind, and controls without text are skipped, so the list holds
    // just the message and the two buttons in order.
    for (const Control& control : shown.controls) {
      if (control.kind == ControlKind::kIcon) icon = control.iconId;
      if (!control.text.empty()) texts.emplace_back(control.id, control.text);
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {IDC_UNNAMED_2, c.text}, {IDOK, "OK"}, {IDC_VIEW_LOG, "&View Log"}};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(icon, 1);
    // The two templates differ in this: the interrupted one is system-modal, the other is not.
    EXPECT_EQ((shown.flags & MB_SYSTEMMODAL) != 0, c.systemModal);
    EXPECT_TRUE(shown.placement.foreground);
    EXPECT_TRUE(shown.placement.topmost);
    EXPECT_EQ(shown.placement.centring, Centring::kOnDesktop);
    EXPECT_EQ(shown.defaultButton, IDOK);
  }
}

// An empty script lets the dialog run its full 60 seconds. In the other cases the outcome is
// settled before the first tick, and two Escapes in a row still leave the dialog open for the View
// Log press.
TEST_F(ProblemDialogTest, EndsWithOkViewLogOrTimeOutAndEscapeDoesNotEndIt) {
  struct Case {
    std::vector<Answer> script;
    int result;
  };
  const std::vector<Case> cases = {
      {{Answer::Press(IDOK)}, IDOK},
      {{Answer::Press(IDC_VIEW_LOG)}, IDC_VIEW_LOG},
      {{}, IDTIMEOUT},
      // Escape is the user's doing: the countdown stops, the dialog stays,
      // and the unattended front-end then presses its default.
      {{Answer::Escape()}, IDOK},
      {{Answer::Escape(), Answer::Escape(), Answer::Press(IDC_VIEW_LOG)}, IDC_VIEW_LOG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    headless().Clear();
    headless().SetScript(c.script);
    CProblemDlg problem(IDD_PROBLEM, 0);
    LoadDismissTime(problem);
    VirtualTime time(clock);
    time.Start();
    EXPECT_EQ(problem.DoModal(), c.result);
    if (c.result == IDTIMEOUT) {
      EXPECT_TRUE(time.EndedAt(60000)) << time.elapsed();
    } else {
      EXPECT_LT(time.elapsed(), 1000u);
    }
    // Nothing left over means that every scripted Escape was really delivered and did not end the
    // dialog early.
    EXPECT_EQ(headless().ScriptLeft(), 0u);
    EXPECT_FALSE(headless().record().at(0).scriptMismatch);
  }
}

class TimedNotifyDialogTest : public ToolkitTest {};

TEST_F(TimedNotifyDialogTest, TellsTheMainWindowWhenBuiltAndDestroyed) {
  msgloop_test::RecordingWindow main;
  ASSERT_NE(main.Create("Skerrow", "Tandry Manager"), 0u);
  // The first parameter tells building, 1, from destruction, 0. The second is the number given
  // last to the constructor.
  const msgloop_test::Seen built{WM_DIALOG_NOTICE, 1, 1}, gone{WM_DIALOG_NOTICE, 0, 1};

  SetMainWindow(main.hwnd());
  {
    CTimedNotifyDialog users(103, 0, true, 1);
    // Checked before DoModal and without pumping: the notice goes out from the constructor itself.
    EXPECT_EQ(main.seen, std::vector<msgloop_test::Seen>{built});  // sent, not posted
    users.AddControl(IDOK, ControlKind::kButton, "OK");
    EXPECT_EQ(users.DoModal(), IDOK);
  }
  EXPECT_EQ(main.seen, (std::vector<msgloop_test::Seen>{built, gone}));

  // A dialog built with false sends neither notice, even though the main window is still set and
  // listening.
  main.seen.clear();
  { CTimedNotifyDialog quiet(101, 0, false, 0); }
  // With no main window set, building and destroying the dialog passes without a notice.
  SetMainWindow(0);
  { CTimedNotifyDialog noMain(103, 0, true, 1); }
  // Copied before the window is destroyed, so that a handle to a window that no longer exists can
  // be set. The dialog must then come and go quietly.
  const Hwnd stale = main.hwnd();
  main.Destroy();
  SetMainWindow(stale);
  { CTimedNotifyDialog mainGone(103, 0, true, 1); }
  EXPECT_TRUE(main.seen.empty());
}

}  // namespace
