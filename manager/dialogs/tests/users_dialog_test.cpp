/*
 * Runs the users dialog and its name prompt through a scripted front end and checks what is shown,
 * chosen and written to disk. A test adds accounts in memory, queues answers and calls DoModal,
 * which works through them, nested prompts and message boxes included, until the dialog ends; the
 * queue must therefore be complete beforehand. Afterwards the recorded windows, the chosen account
 * and the accounts read back from disk are compared. Ids up to 255 are profiles and those above
 * are users, and the dialog lists one sort at a time.
 */
#include "manager/dialogs/users_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>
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

class UsersDialogTest : public DialogsTest {};

TEST_F(UsersDialogTest, OneUserOpensSelectedAndOkChoosesAndSavesIt) {
  Add("Alice", 1000);
  // This is a profile, so the users form holds just Alice, and a lone user is selected even though
  // no name is passed in.
  Add("Kids", 5);
  user.Then(Answer::Press(IDOK));
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDOK);

  ASSERT_NE(dialog.chosen(), nullptr);
  EXPECT_EQ(dialog.chosen()->GetName(), "Alice");
  ASSERT_EQ(Shown(), std::vector<int>{IDD_USERS});
  const ShownDialog& shown = user.record()[0];
  EXPECT_EQ(shown.caption, "Users");
  EXPECT_EQ(ControlOf(shown, IDC_USERS_LABEL).text, "Select a user:");
  EXPECT_EQ(ControlOf(shown, IDC_USERS_FORM).text, "&Profiles...");
  EXPECT_EQ(ControlOf(shown, IDC_USERS_LIST).items, std::vector<std::string>{"Alice"});
  EXPECT_EQ(ControlOf(shown, IDC_USERS_LIST).selection, 0);
  EXPECT_FALSE(ControlOf(shown, IDC_USERS_DELETE).visible);
  EXPECT_FALSE(ControlOf(shown, IDC_USERS_RENAME).visible);
  EXPECT_TRUE(ControlOf(shown, IDCANCEL).visible);
  EXPECT_EQ(ControlOf(shown, IDC_USERS_NEW).text, "&New...");
  EXPECT_EQ(ControlOf(shown, IDC_HELP_BUTTON).text, "&Help");
  EXPECT_EQ(shown.placement.centring, Centring::kOnDesktop);
  // The accounts were only in memory until now, so finding both on disk shows that OK saves the
  // profile as well, although it was not listed.
  EXPECT_EQ(OnDisk(), (std::vector<Account>{{"Alice", 1000}, {"Kids", 5}}));
}

TEST_F(UsersDialogTest, ProfilesOnlyNeedAUserInBothFormsUntilNewMakesOne) {
  Add("Kids", 5);
  Add("Travel", 9);
  // OK is refused twice, with an empty users list and then with a profile selected, and each
  // refusal needs an answer of its own for the box. The prompt opened by New is accepted by the
  // Type answer itself, so the last OK goes to the users dialog.
  user.Then(Answer::Press(IDOK))  // users form: empty list
      .Then(Answer::Press(IDOK))  // the box
      .Then(Answer::Press(IDC_USERS_FORM))
      .Then(Answer::Select(IDC_USERS_LIST, 0))
      .Then(Answer::Press(IDOK))  // a profile is selected, still no user
      .Then(Answer::Press(IDOK))  // the box
      .Then(Answer::Press(IDC_USERS_FORM))
      .Then(Answer::Press(IDC_USERS_NEW))
      .Then(Answer::Type(IDC_NEW_NAME_EDIT, "Bob"))
      .Then(Answer::Press(IDOK));
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDOK);

  // A message box is recorded as 0, the other windows by their template id.
  EXPECT_EQ(Shown(), (std::vector<int>{IDD_USERS, 0, 0, IDD_NEW_NAME}));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Box(i).text, "You must enter at least one user name.");
    EXPECT_EQ(Box(i).caption, "Tandry Manager");
  }
  // The caption at opening is not in this list, just the changes: the first switch to the profiles
  // and the switch back.
  EXPECT_EQ(user.record()[0].captions, (std::vector<std::string>{"Profiles", "Users"}));
  ASSERT_NE(dialog.chosen(), nullptr);
  EXPECT_EQ(dialog.chosen()->GetName(), "Bob");
  EXPECT_GT(dialog.chosen()->GetId(), 255u);
  EXPECT_FALSE(dialog.profileForm());
  EXPECT_EQ(dialog.listed(), std::vector<std::string>{"Bob"});

  const std::vector<Account> disk = OnDisk();
  ASSERT_EQ(disk.size(), 3u);
  EXPECT_EQ(disk[2].name, "Bob");
  EXPECT_EQ(disk[2].id, dialog.chosen()->GetId());
}

TEST_F(UsersDialogTest, SwitchShowsTheProfilesFormTexts) {
  Add("Alice", 1000);
  Add("Kids", 5);
  // 255 is the highest id that still counts as a profile, so Zoo belongs in this list.
  Add("Zoo", 255);
  std::vector<std::string> profiles;
  std::string label, button;
  // The step runs while the dialog is open, straight after the switch, so it sees the texts of the
  // profiles form.
  user.Then(Answer::Press(IDC_USERS_FORM)).Do([&](Dialog& d) {
    profiles = As<CUsersDlg>(d).listed();
    label = d.ItemText(IDC_USERS_LABEL);
    button = d.ItemText(IDC_USERS_FORM);
  });
  user.Then(Answer::Escape());
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(profiles, (std::vector<std::string>{"Kids", "Zoo"}));
  EXPECT_EQ(label, "Select a profile:");
  EXPECT_EQ(button, "&Users...");
  EXPECT_EQ(user.record()[0].captions, std::vector<std::string>{"Profiles"});
}

TEST_F(UsersDialogTest, NewWithTheNameOfAUserInTheProfilesFormIsRefused) {
  Add("Alice", 1000);
  ASSERT_EQ(users.Save(), kUserMgrOk);
  user.Then(Answer::Press(IDC_USERS_FORM))
      .Then(Answer::Press(IDC_USERS_NEW))
      .Then(Answer::Type(IDC_NEW_NAME_EDIT, "Alice"))
      .Then(Answer::Press(IDOK))
      .Then(Answer::Escape());
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);

  EXPECT_EQ(Shown(), (std::vector<int>{IDD_USERS, IDD_NEW_NAME, 0}));
  EXPECT_EQ(Box().caption, "User Name Exists");
  EXPECT_EQ(Box().text, "'Alice' is already in use as a user or profile name.");
  EXPECT_EQ(Box().flags & MB_ICONMASK, MB_ICONEXCLAMATION);
  // Alice is a user, so the profiles form lists nothing, and yet her name is taken: a name must be
  // unique across both sorts of account.
  EXPECT_TRUE(dialog.listed().empty());
  EXPECT_EQ(AccountsOf(users), (std::vector<Account>{{"Alice", 1000}}));
  EXPECT_EQ(OnDisk(), (std::vector<Account>{{"Alice", 1000}}));
}

TEST_F(UsersDialogTest, NewProfileTakesTheLowestFreeIdBelow255) {
  struct Case {
    const char* what;
    std::set<uint32_t> used;
    uint32_t given;  // 0: refused
  };
  // New profiles get ids from 1 to 254. With all of those used the profile is refused even when
  // 255 is free, and a gap such as 7 is filled when it is the lowest one.
  std::set<uint32_t> all;
  for (uint32_t id = 1; id <= 254; ++id) all.insert(id);
  std::set<uint32_t> allBut7 = all;
  allBut7.erase(7);
  std::set<uint32_t> allAnd255 = all;
  allAnd255.insert(255);
  const std::vector<Case> cases = {
      {"none used", {}, 1},           {"only 255 used", {255}, 1}, {"1 to 3 used", {1, 2, 3}, 4},
      {"all but 7 used", allBut7, 7}, {"1 to 254 used", all, 0},   {"1 to 255 used", allAnd255, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user.Clear();
    CUserMgr db;
    // A folder and a manager of its own keep each case from seeing the accounts of the one before.
    const std::string folder = platform::JoinPath(base, "case" + std::to_string(n++));
    db.Load(folder);
    for (uint32_t id : c.used) {
      ASSERT_EQ(db.AddUser(std::make_unique<CUser>("P" + std::to_string(id), id)), kUserMgrOk);
    }
    ASSERT_EQ(db.AddUser(std::make_unique<CUser>("Alice", 1000)), kUserMgrOk);
    user.Then(Answer::Press(IDC_USERS_FORM))
        .Then(Answer::Press(IDC_USERS_NEW))
        .Then(Answer::Type(IDC_NEW_NAME_EDIT, "Fresh"));
    // Only a refusal brings up a box, so only that case queues an OK for it. In the others this
    // answer would reach the users dialog and end it before the Escape.
    if (c.given == 0) user.Then(Answer::Press(IDOK));
    user.Then(Answer::Escape());
    CUsersDlg dialog(&db, "");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    CUser* fresh = nullptr;
    db.FindByName("Fresh", fresh);
    CUserMgr disk;
    // A second manager loads the folder afresh, so saved comes from the disk and not from what db
    // holds in memory.
    disk.Load(folder);
    CUser* saved = nullptr;
    disk.FindByName("Fresh", saved);
    if (c.given == 0) {
      ASSERT_EQ(BoxCount(), 1u);
      EXPECT_EQ(Box().text, "Cannot create more than 255 profiles.");
      EXPECT_EQ(fresh, nullptr);
      EXPECT_EQ(saved, nullptr);
      // The 1 is Alice, so the refused profile has added nothing.
      EXPECT_EQ(AccountsOf(db).size(), c.used.size() + 1);
    } else {
      EXPECT_EQ(BoxCount(), 0u);
      ASSERT_NE(fresh, nullptr);
      EXPECT_EQ(fresh->GetId(), c.given);
      ASSERT_NE(saved, nullptr);
      EXPECT_EQ(saved->GetId(), c.given);
      // Added to the list and selected.
      const auto& listed = dialog.listed();
      const int at = dialog.Selection(IDC_USERS_LIST);
      // A negative index would mean no selection, and it has to be ruled out before the cast to an
      // unsigned type.
      ASSERT_GE(at, 0);
      EXPECT_EQ(listed.at(static_cast<size_t>(at)), "Fresh");
    }
  }
}

TEST_F(UsersDialogTest, AddFailureShowsTheErrorOfItsFormAndAddsNothing) {
  struct Case {
    bool profiles;
    const char* caption;
    const char* text;
  };
  const std::vector<Case> cases = {
      {false, "Add User Error",
       "Could not add user 'Jane'. 'Jane' is an illegal user name, or the user directory could "
       "not be created."},
      {true, "Add Profile Error",
       "Could not add profile 'Jane'.  'Jane' is an illegal profile name, or the profile "
       "directory could not be created."},
  };
  // A file where the account's folder would go.
  const int fd = ::open(platform::JoinPath(base, "Jane").c_str(), O_CREAT | O_WRONLY, 0600);
  // A folder cannot be made where a file of that name exists, so adding Jane fails although the
  // name itself is acceptable. Without the file both cases would succeed.
  ASSERT_GE(fd, 0);
  ::close(fd);
  Add("Alice", 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    user.Clear();
    if (c.profiles) user.Then(Answer::Press(IDC_USERS_FORM));
    user.Then(Answer::Press(IDC_USERS_NEW))
        .Then(Answer::Type(IDC_NEW_NAME_EDIT, "Jane"))
        .Then(Answer::Press(IDOK))
        .Then(Answer::Escape());
    CUsersDlg dialog(&users, "");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_EQ(Box().caption, c.caption);
    EXPECT_EQ(Box().text, c.text);
    EXPECT_EQ(Box().flags & MB_ICONMASK, MB_ICONEXCLAMATION);
    // The failed add leaves nothing behind, so the second case can use the same name and start
    // from the same accounts.
    EXPECT_EQ(AccountsOf(users), (std::vector<Account>{{"Alice", 1000}}));
    EXPECT_EQ(dialog.listed(),
              c.profiles ? std::vector<std::string>{} : std::vector<std::string>{"Alice"});
  }
}

TEST_F(UsersDialogTest, OkWithoutASelectionAsksForOneInEachForm) {
  struct Case {
    bool profiles;
    const char* text;
    const char* chosen;
  };
  const std::vector<Case> cases = {
      {false, "Please select a user name.", "Bob"},
      {true, "Please select a profile name.", "Travel"},
  };
  // Two of each sort are needed, since a lone user would be selected on opening and OK would
  // succeed at once. The sorted lists are Alice, Bob and Kids, Travel, so row 1 is Bob in the
  // first case and Travel in the second.
  Add("Bob", 1001);
  Add("Alice", 1000);
  Add("Travel", 9);
  Add("Kids", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    user.Clear();
    if (c.profiles) user.Then(Answer::Press(IDC_USERS_FORM));
    user.Then(Answer::Press(IDOK))
        .Then(Answer::Press(IDOK))  // the box
        .Then(Answer::Select(IDC_USERS_LIST, 1))
        .Then(Answer::Press(IDOK));
    CUsersDlg dialog(&users, "");
    // A profile is accepted as the chosen account here because there are users too. With profiles
    // alone OK is refused.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_EQ(Box().text, c.text);
    ASSERT_NE(dialog.chosen(), nullptr);
    EXPECT_EQ(dialog.chosen()->GetName(), c.chosen);
  }
}

TEST_F(UsersDialogTest, PreselectedNameIsSelectedOnlyWhenItMatchesExactly) {
  Add("carol", 1002);
  Add("Bob", 1001);
  Add("alice", 1000);
  struct Case {
    const char* preselect;
    int selection;
  };
  // The rows sort without regard to case as alice 0, Bob 1, carol 2, but the name passed in is
  // matched with case, so bob finds nothing. An empty name selects nothing either, as there is
  // more than one user.
  for (const Case& c : std::vector<Case>{{"Bob", 1}, {"carol", 2}, {"bob", -1}, {"", -1}}) {
    SCOPED_TRACE(c.preselect);
    user.Clear();
    user.Then(Answer::Escape());
    CUsersDlg dialog(&users, c.preselect);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const Control& list = ControlOf(user.record().at(0), IDC_USERS_LIST);
    EXPECT_EQ(list.items, (std::vector<std::string>{"alice", "Bob", "carol"}));
    EXPECT_EQ(list.selection, c.selection);
  }
}

TEST_F(UsersDialogTest, DoubleClickOnAnEntryChoosesIt) {
  Add("Alice", 1000);
  Add("Bob", 1001);
  // Cancel is the default here, so only the double click can end it with OK.
  user.Then(Answer::DoubleClick(IDC_USERS_LIST, 1));
  CUsersDlg dialog(&users, "");
  dialog.SetDefaultButton(IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_NE(dialog.chosen(), nullptr);
  EXPECT_EQ(dialog.chosen()->GetName(), "Bob");
  EXPECT_FALSE(dialog.DoubleClick(IDC_USERS_LIST, 0));  // closed
}

TEST_F(UsersDialogTest, CancelSavesOnlyWhenThereIsAnAccount) {
  // Nothing at all: no users.dat is made.
  user.Then(Answer::Escape());
  {
    CUsersDlg dialog(&users, "");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  EXPECT_FALSE(platform::FileExists(platform::JoinPath(base, "users.dat")));

  Add("Alice", 1000);  // in memory only
  user.Clear();
  user.Then(Answer::Press(IDCANCEL));
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.chosen(), nullptr);
  EXPECT_EQ(OnDisk(), (std::vector<Account>{{"Alice", 1000}}));
}

TEST_F(UsersDialogTest, NewUserKeepsTheLeadingBlankItWasTypedWith) {
  Add("Alice", 1000);
  std::vector<Account> savedAtOnce;
  user.Then(Answer::Press(IDC_USERS_NEW))
      .Then(Answer::Type(IDC_NEW_NAME_EDIT, " Ann"))
      .Do([&](Dialog&) { savedAtOnce = OnDisk(); })
      .Then(Answer::Press(IDOK));
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_EQ(savedAtOnce.size(), 2u);  // before OK saved again
  EXPECT_EQ(savedAtOnce[1].name, " Ann");
  ASSERT_NE(dialog.chosen(), nullptr);
  EXPECT_EQ(dialog.chosen()->GetName(), " Ann");
  // The list is sorted, and the blank comes before letters, while the saved accounts keep the
  // order in which they were added. The same account is therefore first here and second on disk.
  EXPECT_EQ(dialog.listed(), (std::vector<std::string>{" Ann", "Alice"}));
  const std::vector<Account> disk = OnDisk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[1].name, " Ann");
}

TEST_F(UsersDialogTest, ClickOrSwitchStopsTheCountdown) {
  Add("Alice", 1000);
  Add("Bob", 1001);
  Add("Kids", 5);
  struct Case {
    const char* what;
    User::Action act;
  };
  const std::vector<Case> cases = {
      {"click in the list", [](Dialog& d) { d.Select(IDC_USERS_LIST, 0); }},
      {"form switch", [](Dialog& d) { d.Press(IDC_USERS_FORM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user.Clear();
    // The action is taken and time then passes well beyond the limit of 5000 set below. A
    // countdown still running would end the dialog with IDTIMEOUT and leave the Escape unused,
    // which the checks on the result and on stepsLeft would show.
    user.DoAndWait(c.act).Then(Answer::Escape());
    CUsersDlg dialog(&users, "");
    dialog.SetDismissTime(5000);
    VirtualTime time(clock, 100);
    time.Start(20000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(user.record().at(0).placement.topmost);
    EXPECT_EQ(user.stepsLeft(), 0u);
  }
}

TEST_F(UsersDialogTest, UnansweredDialogTimesOutWithoutChoosing) {
  Add("Alice", 1000);
  toolkit_test::NobodyThere nobody;
  SetFrontEnd(&nobody);
  CUsersDlg dialog(&users, "Alice");
  dialog.SetDismissTime(3000);
  VirtualTime time(clock, 100);
  time.Start(20000);
  EXPECT_EQ(dialog.DoModal(), IDTIMEOUT);
  // Alice was preselected, yet running out of time leaves no chosen account. A caller must be
  // ready for null here, whatever was selected.
  EXPECT_EQ(dialog.chosen(), nullptr);
}

TEST_F(UsersDialogTest, CancelFromOutsideEndsItWithCancelAndNoBox) {
  Add("Kids", 5);  // no user: OK would insist on one
  user.DoAndWait([](Dialog& d) { As<CUsersDlg>(d).CancelFromOutside(); });
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // A message box would add a 0 to this list, so the single entry shows that the demand for a user
  // was passed over.
  EXPECT_EQ(Shown(), std::vector<int>{IDD_USERS});
}

TEST_F(UsersDialogTest, HelpAsksForTheContextOfTheFormShown) {
  std::vector<uint32_t> asked;
  // The handler refers to the local vector, so it has to be removed before the test returns.
  SetHelpHandler([&](uint32_t context) { asked.push_back(context); });
  Add("Alice", 1000);
  // The button and the help message must ask for the same context. Both are tried on the users
  // form, then the button on the profiles form, then the message in the prompt for a profile and
  // in the prompt for a user, which gives the five entries below. Each prompt is left by an Escape
  // of its own, and the last Escape closes the dialog.
  user.Then(Answer::Press(IDC_HELP_BUTTON))
      .Do([](Dialog& d) { platform::SendMessage(d.hwnd(), kHelpMessage); })
      .Then(Answer::Press(IDC_USERS_FORM))
      .Then(Answer::Press(IDC_HELP_BUTTON))
      .Then(Answer::Press(IDC_USERS_NEW))
      .Do([](Dialog& d) { platform::SendMessage(d.hwnd(), kHelpMessage); })
      .Then(Answer::Escape())
      .Then(Answer::Press(IDC_USERS_FORM))
      .Then(Answer::Press(IDC_USERS_NEW))
      .Do([](Dialog& d) { platform::SendMessage(d.hwnd(), kHelpMessage); })
      .Then(Answer::Escape())
      .Then(Answer::Escape());
  CUsersDlg dialog(&users, "");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  SetHelpHandler(nullptr);
  EXPECT_EQ(asked, (std::vector<uint32_t>{kHelpUsersForm, kHelpUsersForm, kHelpProfilesForm,
                                          kHelpNewProfile, kHelpNewUser}));
}

class NamePromptTest : public DialogsTest {};

TEST_F(NamePromptTest, BlanksOnlyAreRefusedWithTheFormsBoxAndALeadingBlankIsKept) {
  struct Case {
    bool profile;
    const char* caption;
    const char* label;
    const char* boxCaption;
    const char* boxText;
  };
  const std::vector<Case> cases = {
      {false, "New User", "Enter a new user name:", "New User", "Please enter a user name."},
      {true, "New Profile", "Enter a new profile name:", "New Profile",
       "Please enter a profile name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    user.Clear();
    // An empty text and one made of blanks and a tab are both refused, and each box takes an OK
    // before the prompt can go on. Blanks are looked at for this refusal only: the name is handed
    // over untrimmed.
    user.Then(Answer::Press(IDOK))  // empty
        .Then(Answer::Press(IDOK))
        .Then(Answer::Type(IDC_NEW_NAME_EDIT, "  \t "))
        .Then(Answer::Press(IDOK))
        .Then(Answer::Type(IDC_NEW_NAME_EDIT, " Ann"));
    CNewNameDlg prompt(c.profile);
    EXPECT_EQ(prompt.DoModal(), IDOK);
    EXPECT_EQ(prompt.name(), " Ann");
    ASSERT_EQ(Shown(), (std::vector<int>{IDD_NEW_NAME, 0, 0}));
    EXPECT_EQ(user.record()[0].caption, c.caption);
    EXPECT_EQ(ControlOf(user.record()[0], IDC_NEW_NAME_LABEL).text, c.label);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(Box(i).caption, c.boxCaption);
      EXPECT_EQ(Box(i).text, c.boxText);
      EXPECT_EQ(Box(i).flags & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
  }
}

TEST_F(NamePromptTest, TheTwentyFirstCharacterBeeps) {
  int taken = 0;
  user.Do([&](Dialog& d) {
        auto& edit = As<CNewNameDlg>(d).edit();
        // The characters a to u are sent one by one. OnChar returns true for the 20 up to t and
        // false for u, which accounts for the one beep.
        for (int i = 0; i < 21; ++i) taken += edit.OnChar('a' + i) ? 1 : 0;
      })
      .Then(Answer::Press(IDOK));
  CNewNameDlg prompt(false);
  EXPECT_EQ(prompt.DoModal(), IDOK);
  EXPECT_EQ(taken, 20);
  EXPECT_EQ(prompt.name(), "abcdefghijklmnopqrst");
  EXPECT_EQ(user.beeps().size(), 1u);
}

// A front-end that hands over the edit's whole text meets the same limit.
TEST_F(NamePromptTest, AWholeTextOfTwentyOneCharactersIsRefusedWithABeep) {
  std::vector<bool> taken;
  user.Do([&](Dialog& d) {
        taken.push_back(d.TypeText(IDC_NEW_NAME_EDIT, "abcdefghijklmnopqrst"));
        // The longer text is refused as a whole, and the text from the call before stays in the
        // edit for OK to accept.
        taken.push_back(d.TypeText(IDC_NEW_NAME_EDIT, "abcdefghijklmnopqrstu"));
      })
      .Then(Answer::Press(IDOK));
  CNewNameDlg prompt(false);
  EXPECT_EQ(prompt.DoModal(), IDOK);
  EXPECT_EQ(taken, (std::vector<bool>{true, false}));
  EXPECT_EQ(prompt.name(), "abcdefghijklmnopqrst");
  EXPECT_EQ(user.beeps().size(), 1u);
}

TEST_F(NamePromptTest, CancelLeavesNoName) {
  // The text is in the edit before IDCANCEL ends the prompt, so the empty name below shows that
  // typing alone does not set it.
  user.Then(Answer::Type(IDC_NEW_NAME_EDIT, "Ann", IDCANCEL));
  CNewNameDlg prompt(true);
  EXPECT_EQ(prompt.DoModal(), IDCANCEL);
  EXPECT_EQ(prompt.name(), "");
}

}  // namespace
