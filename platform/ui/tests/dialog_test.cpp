/*
 * Runs dialogs on the message loop and checks their results, the commands they heard and the
 * record the headless front-end keeps. Scripted answers are set before RunModal, which consumes
 * them while it runs. Presses and selections are posted, so a test that opens a dialog itself
 * pumps the loop before reading those commands. Nested runs draw on one script and one record,
 * where the lower dialog comes first. The dialogs call Destroy in their own destructors, while
 * their overrides can still be reached.
 */
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform;
using namespace platform::ui;
using ui_test::UiTest;

constexpr int kEditId = 1001;
constexpr int kAskId = 1002;  // opens a box above the dialog

// A dialog with OK, Cancel, an edit and a button that asks a question in a
// nested box; it remembers the commands it heard.
class FormDialog : public Dialog {
 public:
  FormDialog() : Dialog(500, "Form") {
    // Added first, so the edit is controls[0] in the front-end's record.
    AddControl(kEditId, ControlKind::kEdit);
    AddControl(kAskId, ControlKind::kButton, "&Ask");
    AddControl(IDOK, ControlKind::kButton, "OK");
    AddControl(IDCANCEL, ControlKind::kButton, "Cancel");
  }
  ~FormDialog() override { Destroy(); }

  std::vector<std::pair<int, int>> commands;
  // Stays 0 as long as no box has been answered.
  int boxAnswer = 0;
  int inits = 0;
  int destroys = 0;

 protected:
  // Runs at each opening, so a second run starts again from this text and not from what was typed
  // before.
  void OnInitDialog() override {
    ++inits;
    SetItemText(kEditId, "start");
  }
  void OnCommand(int id, int code) override {
    commands.emplace_back(id, code);
    // The box runs its own modal loop inside this handler; the base class sees the command after
    // the box has been answered.
    if (id == kAskId) boxAnswer = MessageBox(hwnd(), "Sure?", "Question", MB_YESNO);
    Dialog::OnCommand(id, code);
  }
  void OnDestroy() override { ++destroys; }
};

// Ends itself with IDTIMEOUT after a number of ticks of its timer.
class TickingDialog : public Dialog {
 public:
  explicit TickingDialog(int ticksToEnd, std::function<void()> onTick = {})
      : Dialog(600, "Ticking"), ticksToEnd_(ticksToEnd), onTick_(std::move(onTick)) {
    AddControl(IDOK, ControlKind::kButton, "OK");
  }
  ~TickingDialog() override { Destroy(); }

  // Tells the front-end that the dialog closes without help. Unscripted, it is then left to time
  // out instead of having its OK pressed.
  bool EndsItself() const override { return true; }
  int ticks = 0;

 protected:
  void OnInitDialog() override { SetTimer(2, 10); }
  void OnTimer(uint32_t id) override {
    if (id != 2) return;
    if (onTick_) onTick_();
    // The count is raised before the comparison, so 3 ends it on the third tick. A count of 0
    // would never match.
    if (++ticks == ticksToEnd_) EndDialog(IDTIMEOUT);
  }

 private:
  int ticksToEnd_;
  std::function<void()> onTick_;
};

class DialogTest : public UiTest {};

TEST_F(DialogTest, ScriptedTypingAndPressReachTheDialog) {
  FormDialog form;
  headless().SetScript({Answer::Type(kEditId, "Jane Doe")});
  EXPECT_EQ(form.RunModal(), IDOK);
  EXPECT_EQ(form.ItemText(kEditId), "Jane Doe");
  // Typing is heard as a change before the press is. The text that OnInitDialog sets is not heard
  // at all.
  const std::vector<std::pair<int, int>> heard = {{kEditId, EN_CHANGE}, {IDOK, BN_CLICKED}};
  EXPECT_EQ(form.commands, heard);
  EXPECT_EQ(form.inits, 1);
  EXPECT_EQ(form.destroys, 1);
  EXPECT_FALSE(form.isOpen());
  // Closing gives the window handle back as 0, though the dialog object lives on and keeps its
  // text.
  EXPECT_EQ(form.hwnd(), 0u);

  const auto& record = headless().record();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].templateId, 500);
  EXPECT_EQ(record[0].caption, "Form");
  ASSERT_NE(record[0].controls.size(), 0u);
  EXPECT_EQ(record[0].controls[0].text, "start");  // as OnInitDialog left it
  EXPECT_EQ(record[0].result, IDOK);
}

TEST_F(DialogTest, UnscriptedDialogTakesItsDefaultButtonAndRunsAgain) {
  FormDialog form;
  // The default belongs to the dialog and not to a run, so it can be changed between two runs of
  // the same object.
  form.SetDefaultButton(IDCANCEL);
  EXPECT_EQ(form.RunModal(), IDCANCEL);
  form.SetDefaultButton(IDOK);
  EXPECT_EQ(form.RunModal(), IDOK);  // a closed dialog opens again
  EXPECT_EQ(form.inits, 2);
  ASSERT_EQ(headless().record().size(), 2u);
}

TEST_F(DialogTest, OnlyVisibleEnabledButtonsCanBePressed) {
  FormDialog form;
  form.AddControl(3000, ControlKind::kStatic, "label");
  form.EnableItem(IDOK, false);
  form.ShowItem(kAskId, false);
  EXPECT_FALSE(form.Press(IDCANCEL));  // not open yet
  ASSERT_TRUE(form.Open());
  // In turn a disabled button, a hidden button, a label, an edit and an id with no control.
  for (int id : std::vector<int>{IDOK, kAskId, 3000, kEditId, 4242}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(form.Press(id));
  }
  EXPECT_FALSE(form.TypeText(3000, "x"));
  // Pumped so that a press wrongly posted would show up in the commands.
  loop.Pump(10);
  EXPECT_TRUE(form.commands.empty());
  EXPECT_TRUE(form.isOpen());
  form.Close();

  // A scripted press of the disabled OK is dropped; the default (OK, which
  // cannot be pressed) gives way to Escape.
  headless().SetScript({Answer::Press(IDOK)});
  EXPECT_EQ(form.RunModal(), IDCANCEL);
  EXPECT_TRUE(headless().record().back().scriptMismatch);
  EXPECT_EQ(form.boxAnswer, 0);
}

TEST_F(DialogTest, TypingStopsAtTheEditsLimitAndNeverReachesAReadOnlyEdit) {
  constexpr int kShown = 1003;
  FormDialog form;
  Control& shown = form.AddControl(kShown, ControlKind::kEdit);
  shown.multiline = true;
  shown.readOnly = true;
  // The limit is taken for an edit; a button, an unknown id and a negative limit are refused.
  EXPECT_TRUE(form.LimitText(kEditId, 4));
  EXPECT_FALSE(form.LimitText(kAskId, 4));
  EXPECT_FALSE(form.LimitText(kEditId + 100, 4));
  EXPECT_FALSE(form.LimitText(kEditId, -1));
  ASSERT_TRUE(form.Open());
  EXPECT_EQ(form.ItemText(kEditId), "start") << "the program's own text is not cut";

  struct Case {
    int id;
    const char* typed;
    bool taken;
    const char* text;
    // A running total, not a count for the case. "Janet" has five characters against a limit of 4
    // and adds one beep; the refusal by the read-only edit adds none.
    size_t beeps;
  };
  const std::vector<Case> cases = {
      {kEditId, "Jane", true, "Jane", 0},
      {kEditId, "Janet", false, "Jane", 1},
      {kEditId, "", true, "", 1},
      {kShown, "x", false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(form.TypeText(c.id, c.typed), c.taken);
    EXPECT_EQ(form.ItemText(c.id), c.text);
    EXPECT_EQ(headless().beeps().size(), c.beeps);
  }
  // No pump is needed here: a change from typing reaches OnCommand directly, unlike a press. The
  // two refused texts are not heard.
  EXPECT_EQ(form.commands,
            (std::vector<std::pair<int, int>>{{kEditId, EN_CHANGE}, {kEditId, EN_CHANGE}}));
  form.Close();
}

TEST_F(DialogTest, ScriptedSelectionsReachOnlyVisibleEnabledListsWithinTheirItems) {
  constexpr int kList = 1003, kCombo = 1004, kHidden = 1005, kOff = 1006;
  FormDialog form;
  for (int id : {kList, kHidden, kOff}) form.AddControl(id, ControlKind::kList);
  form.AddControl(kCombo, ControlKind::kCombo);
  for (int id : {kList, kCombo, kHidden, kOff}) form.SetItems(id, {"a", "b"});
  form.ShowItem(kHidden, false);
  form.EnableItem(kOff, false);
  EXPECT_FALSE(form.Select(kList, 0));  // not open yet
  ASSERT_TRUE(form.Open());
  // The lists hold two items, so 2 is one past the end. An index of -1 means no selection, which a
  // user's choice cannot produce.
  const struct {
    int id;
    int index;
    bool taken;
  } cases[] = {{kList, 1, true},    {kCombo, 0, true}, {kList, 2, false},   {kList, -1, false},
               {kHidden, 0, false}, {kOff, 0, false},  {kEditId, 0, false}, {IDOK, 0, false}};
  for (const auto& c : cases) {
    // Joins id and index into one number: 1003 with index 1 traces as 10031.
    SCOPED_TRACE(c.id * 10 + c.index);
    EXPECT_EQ(form.Select(c.id, c.index), c.taken);
  }
  loop.Pump(10);
  const std::vector<std::pair<int, int>> heard = {{kList, LBN_SELCHANGE}, {kCombo, LBN_SELCHANGE}};
  EXPECT_EQ(form.commands, heard);
  EXPECT_EQ(form.Selection(kList), 1);
  // The refused choice left the disabled list as it was, with nothing selected.
  EXPECT_EQ(form.Selection(kOff), -1);
  form.Close();

  // The second choice lies past the two items, so it is dropped and marks the record. The default
  // button then ends the run, and the first choice stands.
  headless().SetScript({Answer::Select(kCombo, 1), Answer::Select(kCombo, 5)});
  EXPECT_EQ(form.RunModal(), IDOK);
  EXPECT_EQ(form.Selection(kCombo), 1);
  EXPECT_TRUE(headless().record().back().scriptMismatch);
}

TEST_F(DialogTest, NestedModalRunsInsideADispatchedMessage) {
  // A window's handler opens the form; inside the form a press opens a box;
  // each run returns to the one below it.
  FormDialog form;
  int formResult = 0;
  struct Opener : Window {
    std::function<void()> onUser;
    ~Opener() override { Destroy(); }
    LResult WindowProc(uint32_t message, WParam w, LParam l) override {
      if (message == WM_USER) onUser();
      return Window::WindowProc(message, w, l);
    }
  } opener;
  opener.onUser = [&] { formResult = form.RunModal(opener.hwnd()); };
  ASSERT_NE(opener.Create("Opener", ""), 0u);

  // One script serves both dialogs in the order they ask: the form takes Ask, the box takes No,
  // and the form is asked again and takes OK.
  headless().SetScript({Answer::Press(kAskId), Answer::Press(IDNO), Answer::Press(IDOK)});
  ASSERT_TRUE(loop.Post(opener.hwnd(), WM_USER));
  // A single dispatch covers both runs, because the handler returns after the form has closed.
  EXPECT_TRUE(loop.RunOnce(1000));

  EXPECT_EQ(formResult, IDOK);
  EXPECT_EQ(form.boxAnswer, IDNO);
  EXPECT_EQ(form.owner(), opener.hwnd());
  const auto& record = headless().record();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].caption, "Form");
  EXPECT_EQ(record[1].caption, "Question");
  EXPECT_EQ(record[1].result, IDNO);
  ASSERT_EQ(record[0].answers.size(), 2u);  // asked again after the press that left it open
  EXPECT_EQ(record[0].answers[1].answer.button, IDOK);
  EXPECT_TRUE(OpenDialogs().empty());
}

TEST_F(DialogTest, OpenDialogsListsThemInOpeningOrder) {
  FormDialog form;
  std::vector<const Dialog*> seenFromProbe;
  struct Probe : Dialog {
    std::function<void()> onOk;
    Probe() : Dialog(0, "Probe") { AddControl(IDOK, ControlKind::kButton, "OK"); }
    ~Probe() override { Destroy(); }
    // The callback goes first, while the probe is still open; the base handler then ends it.
    void OnOK() override {
      onOk();
      Dialog::OnOK();
    }
  } probe;
  // Copied at that moment, since the list is empty again by the time the test can look.
  probe.onOk = [&] { seenFromProbe.assign(OpenDialogs().begin(), OpenDialogs().end()); };
  ASSERT_TRUE(form.Open());
  EXPECT_EQ(probe.RunModal(), IDOK);
  EXPECT_EQ(seenFromProbe, (std::vector<const Dialog*>{&form, &probe}));
  form.Close();
  EXPECT_TRUE(OpenDialogs().empty());
}

TEST_F(DialogTest, DialogEndsFromItsTimerWhenLeftToTimeOut) {
  TickingDialog ticking(3);
  EXPECT_EQ(ticking.RunModal(), IDTIMEOUT);
  EXPECT_EQ(ticking.ticks, 3);
  const auto& record = headless().record();
  ASSERT_EQ(record.size(), 1u);
  ASSERT_EQ(record[0].answers.size(), 1u);
  EXPECT_EQ(record[0].answers[0].answer.kind, Answer::Kind::kTimeOut);
  // The time-out was the front-end's own answer, given because the dialog says that it ends
  // itself.
  EXPECT_FALSE(record[0].answers[0].fromScript);

  // The same ending, but asked for by the script, so the record marks it as such.
  headless().SetScript({Answer::TimeOut()});
  TickingDialog scripted(2);
  EXPECT_EQ(scripted.RunModal(), IDTIMEOUT);
  EXPECT_TRUE(headless().record()[1].answers[0].fromScript);
}

TEST_F(DialogTest, TimersOfALowerDialogTickDuringANestedRun) {
  // A message dispatched by the lower dialog's run opens a second dialog,
  // which waits until the lower one's timer has ended it: the lower run
  // returns only after the upper one has.
  TickingDialog lower(3);
  struct Upper : Dialog {
    const TickingDialog* watched;
    int watchedResultSeen = 0;
    bool watchedOpenSeen = false;
    explicit Upper(const TickingDialog* w) : Dialog(0, "Upper"), watched(w) {}
    ~Upper() override { Destroy(); }
    bool EndsItself() const override { return true; }
    void OnInitDialog() override { SetTimer(1, 10); }
    void OnTimer(uint32_t) override {
      // On its third tick the lower dialog has its result, but its run cannot return while this
      // one is on top of it, so it still counts as open.
      if (watched->ticks < 3) return;
      watchedResultSeen = watched->result();
      watchedOpenSeen = watched->isOpen();
      EndDialog(IDTIMEOUT);
    }
  } upper(&lower);
  struct Opener : Window {
    Upper* upper = nullptr;
    int upperResult = 0;
    ~Opener() override { Destroy(); }
    LResult WindowProc(uint32_t message, WParam w, LParam l) override {
      // Blocks inside the dispatch until the upper dialog ends; the lower run is suspended beneath
      // it.
      if (message == WM_USER) upperResult = upper->RunModal(hwnd());
      return Window::WindowProc(message, w, l);
    }
  } opener;
  opener.upper = &upper;
  ASSERT_NE(opener.Create("Opener", ""), 0u);
  // Posted before the lower dialog runs, so it is the lower run's own loop that dispatches it.
  ASSERT_TRUE(loop.Post(opener.hwnd(), WM_USER));

  EXPECT_EQ(lower.RunModal(), IDTIMEOUT);
  // Already set here, because the handler had to return before the lower run could.
  EXPECT_EQ(opener.upperResult, IDTIMEOUT);
  EXPECT_EQ(upper.watchedResultSeen, IDTIMEOUT);
  EXPECT_TRUE(upper.watchedOpenSeen);
  const auto& record = headless().record();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].caption, "Ticking");
  EXPECT_EQ(record[1].caption, "Upper");
}

TEST_F(DialogTest, QuitEndsAModalRunAndStaysQueued) {
  struct Quitter : Dialog {
    Quitter() : Dialog(0, "Quitter") {}
    ~Quitter() override { Destroy(); }
    bool EndsItself() const override { return true; }  // nobody answers it
    // Queued while the dialog is still opening, so the run meets the quit without an answer or a
    // timer.
    void OnInitDialog() override { MessageLoop::Current().Quit(4); }
  } quitter;
  EXPECT_EQ(quitter.RunModal(), -1);
  EXPECT_FALSE(quitter.isOpen());
  EXPECT_TRUE(loop.QuitPending());
  // The modal run saw the quit but left it for the outer loop, which returns at once with its
  // code. Without that, a quit during a dialog would close the dialog and not the program.
  EXPECT_EQ(loop.Run(), 4);
}

TEST_F(DialogTest, DialogDestroyedFromOutsideEndsItsRun) {
  struct Doomed : Dialog {
    Doomed() : Dialog(0, "Doomed") {}
    ~Doomed() override { Destroy(); }
    bool EndsItself() const override { return true; }
    void OnInitDialog() override { SetTimer(1, 10); }
    // Goes away without calling EndDialog, so there is no result to return and the run gives -1.
    void OnTimer(uint32_t) override { Destroy(); }
  } doomed;
  EXPECT_EQ(doomed.RunModal(), -1);
  EXPECT_FALSE(doomed.isOpen());
  ASSERT_EQ(headless().record().size(), 1u);
  // The front-end is told of the end in this case too, so its record does not stay open.
  EXPECT_TRUE(headless().record()[0].ended);
}

// Counts the time this thread spends on the processor, so sleeping adds nothing. 2 seconds and
// 500000 nanoseconds give 2000.5.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST_F(DialogTest, UnansweredDialogWaitsWithoutSpinning) {
  // Neither its default nor Escape ends it: the front-end stops answering and
  // the run sleeps in the loop until the dialog's own timer ends it.
  struct Stubborn : Dialog {
    Stubborn() : Dialog(0, "Stubborn") { AddControl(IDOK, ControlKind::kButton, "OK"); }
    ~Stubborn() override { Destroy(); }
    void OnInitDialog() override { SetTimer(1, 300); }
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(uint32_t) override { EndDialog(42); }
  } stubborn;
  const double cpuBefore = ThreadCpuMs();
  EXPECT_EQ(stubborn.RunModal(), 42);
  // A run that polled while waiting for the timer would use processor time for the whole wait; a
  // sleeping one uses hardly any.
  EXPECT_LT(ThreadCpuMs() - cpuBefore, 150.0);
  const auto& answers = headless().record()[0].answers;
  // The default button is tried first and Escape second. After both have left the dialog open,
  // nothing more is answered, which keeps the front-end from asking in a circle.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].answer.kind, Answer::Kind::kPress);
  EXPECT_EQ(answers[1].answer.kind, Answer::Kind::kEscape);
}

TEST_F(DialogTest, ModelessDialogIsRecordedButNotAnswered) {
  FormDialog form;
  headless().SetScript({Answer::Press(IDCANCEL)});
  ASSERT_TRUE(form.Open());
  EXPECT_TRUE(form.isOpen());
  EXPECT_FALSE(form.isModal());
  loop.Pump(10);
  EXPECT_TRUE(form.isOpen());
  // The scripted press is still there: a modeless dialog takes nothing from the script, even when
  // the answer would fit.
  EXPECT_EQ(headless().ScriptLeft(), 1u);

  EXPECT_TRUE(form.Press(IDCANCEL));  // the user's click arrives through the loop
  // The press is only queued so far; the dialog closes when the loop delivers it.
  EXPECT_TRUE(form.isOpen());
  loop.Pump(10);
  EXPECT_FALSE(form.isOpen());
  const auto& record = headless().record();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_FALSE(record[0].modal);
  EXPECT_EQ(record[0].result, IDCANCEL);
  EXPECT_TRUE(record[0].answers.empty());
}

// A front-end that notes what the model tells it.
struct NotingFrontEnd : FrontEnd {
  std::vector<std::string> notes;
  void DialogShown(Dialog& d) override { notes.push_back("shown " + d.caption()); }
  // A null control means that the dialog itself changed, which is noted by its caption.
  void DialogChanged(Dialog& d, const Control* c) override {
    notes.push_back(c ? "changed " + std::to_string(c->id) + " " + c->text
                      : "caption " + d.caption());
  }
  void AnswerWanted(Dialog& d) override { d.Press(IDOK); }
  void DialogHidden(Dialog&, int result) override {
    notes.push_back("hidden " + std::to_string(result));
  }
  void WaitCursorChanged(bool) override {}
};

TEST_F(DialogTest, ChangesWhileOpenGoToTheFrontEndThatShowedIt) {
  NotingFrontEnd noting;
  FormDialog form;
  form.SetItemText(kEditId, "before");  // not open: nobody told
  SetFrontEnd(&noting);
  ASSERT_TRUE(form.Open());
  SetFrontEnd(nullptr);  // the open dialog keeps its front-end
  form.SetItemText(kEditId, "typed");
  form.SetCaption("Form 2");
  // Refused, and no note appears for it in the list below.
  EXPECT_FALSE(form.SetItemText(4242, "none"));
  form.Close();
  // The list starts with "shown" because the text set in OnInitDialog comes before the front-end
  // is told of the dialog. Closing without a result is reported as 0.
  const std::vector<std::string> expected = {"shown Form", "changed 1001 typed", "caption Form 2",
                                             "hidden 0"};
  EXPECT_EQ(noting.notes, expected);
  // The fixture's own front-end heard nothing, although it was current again for the later
  // changes.
  EXPECT_TRUE(headless().record().empty());
}

TEST_F(DialogTest, ControlStateSettersCheckTheirControl) {
  FormDialog form;
  form.AddControl(3000, ControlKind::kCombo);
  EXPECT_TRUE(form.SetItems(3000, {"COM1", "COM2"}));
  EXPECT_TRUE(form.SetSelection(3000, 1));
  EXPECT_EQ(form.Selection(3000), 1);
  // Two items allow 0 and 1. A refused index leaves the selection where it was.
  EXPECT_FALSE(form.SetSelection(3000, 2));
  EXPECT_FALSE(form.SetSelection(3000, -2));
  EXPECT_EQ(form.Selection(3000), 1);
  EXPECT_TRUE(form.SetItems(3000, {"COM3"}));
  // The old index 1 has no item in the new list of one, so nothing is selected.
  EXPECT_EQ(form.Selection(3000), -1);
  EXPECT_FALSE(form.SetCheck(9, true));
  // A missing control reads as unchecked and unselected, so these getters cannot tell it from one
  // that is merely unset.
  EXPECT_FALSE(form.IsChecked(9));
  EXPECT_EQ(form.Selection(9), -1);

  form.AddControl(3001, ControlKind::kCheckBox, "&Don't ask");
  // Pressing the check box leaves the dialog open, so a second answer is needed to end the run.
  headless().SetScript({Answer::Press(3001), Answer::Press(IDOK)});
  EXPECT_EQ(form.RunModal(), IDOK);
  EXPECT_TRUE(form.IsChecked(3001));  // pressing a check box toggles it
}

}  // namespace
