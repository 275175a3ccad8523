/*
 * Puts the manager's small prompts, notices and its about box before a scripted user and compares
 * their captions, texts, buttons, placement and results. A test queues the answers, builds the
 * dialog, runs DoModal and then reads the first entry of the user's record. Where a dialog may end
 * by timing out, its dismiss time is loaded and a virtual clock started before DoModal, so no real
 * time has to pass. The two profile questions are the opposite case: they must stay open however
 * long nobody answers.
 */
#include "manager/dialogs/prompt_dialogs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/dialogs/help_request.h"
#include "manager/dialogs/manager_templates.h"
#include "manager/dialogs/tests/dialogs_test_util.h"

namespace {

using namespace platform::ui;
using namespace dialogs_test;
using toolkit_test::VirtualTime;

// The texts come in the order of the dialog's controls, so callers can index them or compare the
// whole list.
std::vector<std::string> Texts(const ShownDialog& shown) {
  std::vector<std::string> texts;
  for (const Control& c : shown.controls) {
    if (c.kind == ControlKind::kStatic) texts.push_back(c.text);
  }
  return texts;
}

// Pairing each id with its caption catches two buttons whose captions were swapped. The captions
// keep their & marks, and the "don't ask" box of the install question is not among them, being
// another kind of control.
std::vector<std::pair<int, std::string>> Buttons(const ShownDialog& shown) {
  std::vector<std::pair<int, std::string>> buttons;
  for (const Control& c : shown.controls) {
    if (c.kind == ControlKind::kButton) buttons.emplace_back(c.id, c.text);
  }
  return buttons;
}

class PromptsTest : public DialogsTest {};

TEST_F(PromptsTest, PlainPromptsShowTheirTemplateAndAnswerOkCancelOrTimeOut) {
  struct Case {
    int templateId;
    // When this is empty the wording is not compared whole; the text is only searched for
    // "'Network' option".
    std::string text;
    std::string ok, cancel;
  };
  const std::vector<Case> cases = {
      {IDD_CREATE_ACCOUNT, "Create a new account on this PC?", "OK", "Cancel"},
      {IDD_MAKE_PRIMARY_PC,
       "The PC that is designated for your network Tandry operation is called your 'Primary PC'.  "
       "Another PC is designated as your Primary PC.\n\nMake this PC your Primary Tandry PC?",
       "&Yes", "&No"},
      {IDD_CREATE_ACCOUNT_NETWORK_OFF, "", "OK", "Cancel"},
      {IDD_CREATE_ACCOUNT_NOT_CAPABLE, "", "OK", "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    for (const Answer& answer : {Answer::Press(IDOK), Answer::Escape(), Answer::TimeOut()}) {
      // The checks below read entry 0 of the record, which is this pass's dialog only if the
      // earlier ones are gone.
      user.Clear();
      user.Then(answer);
      CPromptDlg prompt(c.templateId, 0);
      // The time-out answer needs both a dismiss time on the prompt and a clock that moves while
      // it is open. Both must be in place before DoModal, which does not return until the prompt
      // has ended.
      LoadDismissTime(prompt);
      VirtualTime time(clock, 500);
      time.Start();
      const int result = prompt.DoModal();
      // Escape counts as Cancel, while a time-out has a result of its own, so a caller can tell a
      // user who refused from one who was not there.
      EXPECT_EQ(result, answer.kind == Answer::Kind::kPress    ? IDOK
                        : answer.kind == Answer::Kind::kEscape ? IDCANCEL
                                                               : IDTIMEOUT);
      const ShownDialog& shown = user.record().at(0);
      EXPECT_EQ(shown.templateId, c.templateId);
      EXPECT_EQ(shown.caption, "Network Tandry");
      ASSERT_EQ(Texts(shown).size(), 1u);
      if (c.text.empty()) {
        EXPECT_NE(Texts(shown)[0].find("'Network' option"), std::string::npos);
      } else {
        EXPECT_EQ(Texts(shown)[0], c.text);
      }
      EXPECT_EQ(Buttons(shown),
                (std::vector<std::pair<int, std::string>>{{IDOK, c.ok}, {IDCANCEL, c.cancel}}));
      // This ties the icon to the first control, so moving the controls of the template about
      // breaks the check.
      EXPECT_EQ(shown.controls.front().iconId, IDI_NETWORK);
      EXPECT_TRUE(shown.placement.topmost);
    }
  }
}

TEST_F(PromptsTest, DuplicateNoticeFillsTheNameAsDataAndIsNeitherTopmostNorCentred) {
  struct Case {
    std::string name;
    std::string first, second;
  };
  const std::string longName(2000, 'x');
  const std::string firstStart = "Duplicate user names are not permitted. The user, '";
  const std::string secondStart =
      "If you still wish to perform a Tandry operation between this handheld and this PC, you "
      "must rename the existing '";
  // The second name holds format marks and must come out unchanged, which shows that it is never
  // used as a format itself. For the long name, the opening of the first text takes 51 characters,
  // so 972 of the 2000 x's fit within 1023; the second opening takes 113, which leaves 910. The
  // closing words are lost in both.
  const std::vector<Case> cases = {
      {"Ann", firstStart + "Ann', already exists on this PC.",
       secondStart + "Ann' user on the Vorn Desktop by selecting the User Dialog in the Tools "
                     "menu."},
      {"%s%n%1", firstStart + "%s%n%1', already exists on this PC.",
       secondStart + "%s%n%1' user on the Vorn Desktop by selecting the User Dialog in the Tools "
                     "menu."},
      // Each made in its buffer: cut to 1023 characters.
      {longName, (firstStart + longName).substr(0, 1023), (secondStart + longName).substr(0, 1023)},
  };
  for (const Case& c : cases) {
    // Only the start of the name is traced, so that a failure with the long one does not print
    // 2000 characters.
    SCOPED_TRACE(c.name.substr(0, 10));
    user.Clear();
    user.Then(Answer::Press(IDOK));
    CDuplicateUserDlg notice(c.name, 0);
    LoadDismissTime(notice);
    EXPECT_EQ(notice.DoModal(), IDOK);
    const ShownDialog& shown = user.record().at(0);
    EXPECT_EQ(shown.caption, "Tandry Manager");
    EXPECT_EQ(ControlOf(shown, IDC_DUPLICATE_TEXT_1).text, c.first);
    EXPECT_EQ(ControlOf(shown, IDC_DUPLICATE_TEXT_2).text, c.second);
    EXPECT_EQ(Buttons(shown), (std::vector<std::pair<int, std::string>>{{IDOK, "OK"}}));
    EXPECT_FALSE(shown.placement.topmost);
    EXPECT_EQ(shown.placement.centring, Centring::kNone);
  }
  // It still counts down.
  user.Clear();
  user.Then(Answer::TimeOut());
  CDuplicateUserDlg notice("Ann", 0);
  LoadDismissTime(notice);
  VirtualTime time(clock, 500);
  time.Start();
  EXPECT_EQ(notice.DoModal(), IDTIMEOUT);
}

TEST_F(PromptsTest, RelayPromptShowsTheHostTwiceInItsTextAndOnItsButton) {
  struct Case {
    Answer answer;
    int result;
  };
  // The relay and local buttons end the prompt with their own ids, not with IDOK. Cancel and
  // Escape give the same result, so a caller cannot tell them apart.
  const std::vector<Case> cases = {
      {Answer::Press(IDC_RELAY_TO_PRIMARY), IDC_RELAY_TO_PRIMARY},
      {Answer::Press(IDC_LOCAL_OPERATION), IDC_LOCAL_OPERATION},
      {Answer::Press(IDCANCEL), IDCANCEL},
      {Answer::Escape(), IDCANCEL},
      {Answer::TimeOut(), IDTIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.Describe());
    user.Clear();
    user.Then(c.answer);
    CRelayPromptDlg prompt("office-pc", 0);
    LoadDismissTime(prompt);
    VirtualTime time(clock, 500);
    time.Start();
    EXPECT_EQ(prompt.DoModal(), c.result);
    const ShownDialog& shown = user.record().at(0);
    EXPECT_EQ(shown.caption, "Network Tandry");
    EXPECT_EQ(ControlOf(shown, IDC_RELAY_TEXT).text,
              "You have turned Ferrylink OFF on your handheld and therefore the network Tandry "
              "operation did not search for your Primary PC \"office-pc\".\nYou can select to "
              "perform a Ferrylink operation with \"office-pc\", perform a Tandry operation with "
              "this local PC, or cancel.");
    // The first caption is made from the host's name at run time, so it is compared in full, like
    // the text above.
    EXPECT_EQ(Buttons(shown), (std::vector<std::pair<int, std::string>>{
                                  {IDC_RELAY_TO_PRIMARY, "Ferrylink with office-pc"},
                                  {IDC_LOCAL_OPERATION, "&Local Tandry"},
                                  {IDCANCEL, "Cancel"}}));
    EXPECT_TRUE(shown.placement.topmost);
    EXPECT_EQ(shown.placement.centring, Centring::kOverOwner);
  }
}

TEST_F(PromptsTest, NoPrimaryPcPromptShowsTheHostAndAnswersLocalOrCancel) {
  // Here the local operation is answered with IDOK, whereas the relay prompt answers it with
  // IDC_LOCAL_OPERATION; code that handles both prompts has to know both results.
  for (const Answer& answer : {Answer::Press(IDOK), Answer::Press(IDCANCEL)}) {
    user.Clear();
    user.Then(answer);
    // The quotes and the %s belong to the name and must reach the text as they are, even inside
    // the quotes that the text puts round it.
    CNoPrimaryPCDlg prompt("office \"%s\" pc", 0);
    EXPECT_EQ(prompt.DoModal(), answer.button);
    const ShownDialog& shown = user.record().at(0);
    EXPECT_EQ(ControlOf(shown, IDC_NO_PRIMARY_TEXT).text,
              "The Primary PC for network Tandry operations, \"office \"%s\" pc\", could not be "
              "found.");
    EXPECT_EQ(Buttons(shown), (std::vector<std::pair<int, std::string>>{{IDOK, "&Local Tandry"},
                                                                        {IDCANCEL, "Cancel"}}));
  }
}

TEST_F(PromptsTest, HostPromptsGiveNoHelp) {
  std::vector<uint32_t> asked;
  SetHelpHandler([&](uint32_t context) { asked.push_back(context); });
  std::vector<platform::LResult> answers;
  auto help = [&](Dialog& d) { answers.push_back(platform::SendMessage(d.hwnd(), kHelpMessage)); };
  // One script serves both dialogs: the first help request and Escape are used up by the relay
  // prompt, and the remaining two steps wait for the next dialog.
  user.Do(help).Then(Answer::Escape()).Do(help).Then(Answer::Escape());
  CRelayPromptDlg relay("pc", 0);
  EXPECT_EQ(relay.DoModal(), IDCANCEL);
  CNoPrimaryPCDlg noPrimary("pc", 0);
  EXPECT_EQ(noPrimary.DoModal(), IDCANCEL);
  // The handler holds a reference to a local vector, so it is taken out before the test ends; left
  // in place, a later help request would write to a vector that no longer exists.
  SetHelpHandler(nullptr);
  // Two answers prove that both dialogs were really sent the message; without them an empty list
  // of contexts would show nothing.
  EXPECT_EQ(answers, (std::vector<platform::LResult>{0, 0}));
  EXPECT_TRUE(asked.empty());
}

TEST_F(PromptsTest, ProfileInstallQuestionReportsItsBoxOnYesAndNeverEndsByItself) {
  struct Case {
    std::vector<Answer> answers;
    int result;
    bool dontAsk;
  };
  // The tick counts only together with Yes. Ticked and then answered No, the question reports
  // false, so a refusal does not also switch the question off.
  const std::vector<Case> cases = {
      {{Answer::Press(IDOK)}, IDOK, false},
      {{Answer::Press(IDC_DONT_ASK_AGAIN), Answer::Press(IDOK)}, IDOK, true},
      {{Answer::Press(IDC_DONT_ASK_AGAIN), Answer::Press(IDCANCEL)}, IDCANCEL, false},
      {{Answer::Escape()}, IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front().Describe());
    user.Clear();
    // Pressing the box leaves the question open and it asks for an answer again, so a case with
    // two answers still needs only one DoModal.
    for (const Answer& a : c.answers) user.Then(a);
    CProfileInstallDlg question(0);
    EXPECT_EQ(question.DoModal(), c.result);
    EXPECT_EQ(question.dontAskAgain(), c.dontAsk);
    const ShownDialog& shown = user.record().at(0);
    EXPECT_EQ(shown.caption, "Dialog");
    EXPECT_EQ(Texts(shown), (std::vector<std::string>{
                                "Installing a profile will overwrite all data currently on the "
                                "handheld.",
                                "Are you sure you want to do this?"}));
    EXPECT_EQ(ControlOf(shown, IDC_DONT_ASK_AGAIN).text, "&Don't ask this question again");
    EXPECT_EQ(Buttons(shown),
              (std::vector<std::pair<int, std::string>>{{IDOK, "&Yes"}, {IDCANCEL, "&No"}}));
    EXPECT_FALSE(question.EndsItself());
  }
}

TEST_F(PromptsTest, ProfileQuestionsWaitForTheirUserWhateverTheDismissTime) {
  toolkit_test::NobodyThere nobody;
  // With a front-end that gives no answer, only the timed action below closes the questions.
  // TearDown clears the front-end, so the scripted user is not put back.
  SetFrontEnd(&nobody);
  CProfileInstallDlg install(0);
  CProfileWarningDlg warning(0);
  for (Dialog* question : std::vector<Dialog*>{&install, &warning}) {
    SCOPED_TRACE(question->templateId());
    VirtualTime time(clock, 1000);
    // This starts as false so that a question which ended early fails the test, even if the action
    // were never to run.
    bool stillOpen = false;
    // Two virtual hours are 7,200,000 ms. The action notes whether the question is still open and
    // then escapes it, which lets DoModal return; the clock is started with three hours, so this
    // moment lies well within its run.
    time.At(2 * 3600 * 1000, [&] {
      stillOpen = question->isOpen();
      question->Escape();
    });
    time.Start(3 * 3600 * 1000);
    EXPECT_EQ(question == &install ? install.DoModal() : warning.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(question->EndsItself());
  }
}

TEST_F(PromptsTest, ProfileWarningShowsTheExclamationIconAndEscapeCancels) {
  for (const Answer& answer : {Answer::Press(IDOK), Answer::Escape()}) {
    user.Clear();
    user.Then(answer);
    CProfileWarningDlg warning(0);
    EXPECT_EQ(warning.DoModal(), answer.kind == Answer::Kind::kEscape ? IDCANCEL : IDOK);
    const ShownDialog& shown = user.record().at(0);
    EXPECT_EQ(shown.caption, "Tandry Warning");
    EXPECT_EQ(ControlOf(shown, IDC_WARNING_ICON).iconId, IDI_SYSTEM_EXCLAMATION);
    // Only the number of texts is fixed, so their wording can change without touching this test.
    EXPECT_EQ(Texts(shown).size(), 2u);
    EXPECT_EQ(Buttons(shown), (std::vector<std::pair<int, std::string>>{{IDOK, "&Continue"},
                                                                        {IDCANCEL, "Cancel"}}));
  }
}

TEST_F(PromptsTest, AboutBoxNamesTheManagerAndGivesItsTextsTheirFonts) {
  // The title's font takes its height from what the front-end measures, so this has to be set
  // before the box is shown; the 13 comes back in the title's height below.
  user.SetTextHeight(13);
  user.Then(Answer::Press(IDOK));
  CAboutDlg about;
  EXPECT_EQ(about.DoModal(), IDOK);
  const ShownDialog& shown = user.record().at(0);
  EXPECT_EQ(shown.caption, "About Tandry Manager");
  // The two escaped bytes are the registered sign in UTF-8. The space after them also ends the
  // last escape, which would otherwise take in any hex digit that followed.
  EXPECT_EQ(ControlOf(shown, IDC_ABOUT_TITLE).text, "Tandry\xc2\xae Manager 3.0.3");
  EXPECT_NE(ControlOf(shown, IDC_ABOUT_NOTICE).text.find("Tandry Manager 3.0.3"),
            std::string::npos);

  // The next line dereferences the optional, so the test must stop here if no font was made.
  ASSERT_TRUE(about.noticeFont());
  const FontSpec& notice = *about.noticeFont();
  EXPECT_EQ(notice.face, "MS Sans Serif");
  EXPECT_EQ(notice.height, -12);
  EXPECT_EQ(notice.weight, 400);
  EXPECT_EQ(notice.charSet, 0);
  EXPECT_EQ(notice.outPrecision, 4);
  EXPECT_EQ(notice.clipPrecision, 0x20);
  EXPECT_EQ(notice.quality, 0);
  EXPECT_EQ(notice.pitchAndFamily, 0x20);

  ASSERT_TRUE(about.titleFont());
  const FontSpec& title = *about.titleFont();
  // Face and character set are taken from the dialog font, not written out, so a change of that
  // font needs no change here.
  EXPECT_EQ(title.face, ManagerDialogFont().face);
  EXPECT_EQ(title.height, 13);  // the dialog font's cell height, as the front-end measures it
  EXPECT_EQ(title.weight, 700);
  EXPECT_EQ(title.charSet, ManagerDialogFont().charSet);
  EXPECT_EQ(title.outPrecision, 0);
  EXPECT_EQ(title.clipPrecision, 0);
  EXPECT_EQ(title.quality, 2);
  EXPECT_EQ(title.pitchAndFamily, 2);

  // Each text shows in its font; the rest keep the dialog's.
  EXPECT_EQ(ControlOf(shown, IDC_ABOUT_NOTICE).font, notice);
  EXPECT_EQ(ControlOf(shown, IDC_ABOUT_TITLE).font, title);
  EXPECT_FALSE(ControlOf(shown, IDOK).font.has_value());
}

}  // namespace
