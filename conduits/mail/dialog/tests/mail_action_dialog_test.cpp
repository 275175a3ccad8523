// The mail action dialog as its user sees it: the settings shown, the choice
// marked for each type, what OK and Cancel leave in the record, and Mail
// Setup started from it.
#include "conduits/mail/dialog/mail_action_dialog.h"

#include <filesystem>
#include <string>
#include <vector>

#include "conduits/mail/dialog/mail_setup.h"
#include "conduits/mail/dialog/tests/mail_dialog_test_support.h"
#include "platform/files/paths.h"
#include "platform/ui/message_box.h"
#include "tests/support/temp_home.h"

namespace maildialogtest {
namespace {

using platform::ui::Answer;
using platform::ui::Control;
using platform::ui::IDCANCEL;
using platform::ui::IDNO;
using platform::ui::IDOK;
using platform::ui::IDYES;
using platform::ui::ShownDialog;

// The result points into shown, so it lasts no longer than that record does. Null means no control
// has the id; a check that dereferences it directly relies on the dialog having that control.
const Control* ControlOf(const ShownDialog& shown, int id) {
  for (const Control& c : shown.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Compares every byte of the two records, so a change to the user folder or the registry key
// counts as much as one to the choice. This is how the tests show that Cancel wrote nothing at
// all.
bool SameRecord(const ConduitActionRecord& a, const ConduitActionRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The radios are looped over so that each test can check the unmarked ones as well as the marked
// one.
constexpr int kRadios[] = {IDC_MAIL_SYNCHRONIZE, IDC_MAIL_DESKTOP_OVERWRITES, IDC_MAIL_DO_NOTHING};
// These are greyed together while "Do Nothing" is the marked choice. The Mail Setup button is left
// out because it stays enabled then.
constexpr int kSettingsTexts[] = {
    IDC_MAIL_CONFIG_LABEL,  IDC_MAIL_USER_LABEL,        IDC_MAIL_SYSTEM_LABEL,
    IDC_MAIL_PROFILE_LABEL, IDC_MAIL_POST_OFFICE_LABEL, IDC_MAIL_GATEWAY_LABEL,
    IDC_MAIL_ACCOUNT,       IDC_MAIL_POST_OFFICE,       IDC_MAIL_SYSTEM,
    IDC_MAIL_GATEWAY};

using MailActionDialogTest = MailDialogTest;

// The choice bitmaps are loaded again in the new button face when the
// desktop's colours change while the dialog is open.
TEST_F(MailActionDialogTest, TheChoiceBitmapsFollowTheButtonFace) {
  // A System value alone makes mail count as set up, so the dialog opens without first offering
  // Mail Setup.
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  ConduitActionRecord record = Record(SYNC_FAST);
  // The dialog is opened directly rather than through RunMailActionDialog, which would return only
  // after the dialog had closed. Here the controls must be examined while it is still open.
  CMailActionDlg dialog(&record, {});
  ASSERT_TRUE(dialog.Open());
  const platform::ui::Colour before = user_.SysColor(platform::ui::COLOR_BTNFACE);
  // The controls are read straight after this call, so the dialog has to have reloaded its bitmaps
  // by the time the call returns.
  user_.SetSysColor(platform::ui::COLOR_BTNFACE, 0x336699);
  for (int id : kMailBitmapButtons) {
    const Control* c = dialog.FindControl(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->bitmaps[platform::ui::kNormalBitmap].greyDrawnAs,
              std::optional<platform::ui::Colour>(0x336699))
        << id;
    // The disabled slot holds no bitmap, and the reload must not put one there.
    EXPECT_EQ(c->bitmaps[platform::ui::kDisabledBitmap].id, 0) << id;
  }
  user_.SetSysColor(platform::ui::COLOR_BTNFACE, before);
  dialog.Close();
}

// The single scripted Cancel ends the modal dialog; what was on screen is then read from the front
// end's record, since the dialog itself is gone.
TEST_F(MailActionDialogTest, OpensWithItsTextsAndBitmaps) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  user_.SetScript({Answer::Press(IDCANCEL)});
  ConduitActionRecord record = Record(SYNC_FAST);
  EXPECT_EQ(RunMailActionDialog(&record, {}), kConfigCancelled);
  // One record means the dialog alone was shown, with no message box before it.
  ASSERT_EQ(user_.record().size(), 1u);
  const ShownDialog& shown = user_.record()[0];
  EXPECT_EQ(shown.templateId, IDD_MAIL_ACTION);
  EXPECT_EQ(shown.caption, "Change Tandry Action");
  EXPECT_TRUE(shown.modal);
  EXPECT_TRUE(shown.placement.foreground);
  // The ampersands mark the access keys and are part of the stored text, so they are compared too.
  const std::pair<int, const char*> texts[] = {
      {IDC_MAIL_SYNCHRONIZE, "&Synchronize the files"},
      {IDC_MAIL_DESKTOP_OVERWRITES, "&Desktop overwrites handheld"},
      {IDC_MAIL_DO_NOTHING, "Do &Nothing"},
      {IDC_MAIL_SET_AS_DEFAULT, "Set &As Default"},
      {IDOK, "OK"},
      {IDCANCEL, "Cancel"},
      {IDC_MAIL_HELP, "&Help"},
      {IDC_MAIL_SETUP, "&Mail Setup"},
      {IDC_MAIL_CONFIG_LABEL, "Your Mail is currently set up with the following configuration:"},
      {IDC_MAIL_SYSTEM_LABEL, "Mail System:"},
      {IDC_MAIL_PROFILE_LABEL, "Profile:"},
      {IDC_MAIL_USER_LABEL, "User Name:"},
      {IDC_MAIL_POST_OFFICE_LABEL, "Post Office:"},
      {IDC_MAIL_GATEWAY_LABEL, "Internet Gateway:"},
  };
  for (const auto& [id, text] : texts) {
    const Control* c = ControlOf(shown, id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->text, text);
  }
  // The three choices are one group of radios: the set-as-default box is not in it.
  for (int radio : kRadios) {
    EXPECT_EQ(ControlOf(shown, radio)->kind, platform::ui::ControlKind::kRadio) << radio;
  }
  EXPECT_EQ(ControlOf(shown, IDC_MAIL_SET_AS_DEFAULT)->kind, platform::ui::ControlKind::kCheckBox);
  const char* const kArt[] = {"sync", "desktop-overwrites", "do-nothing"};
  // kMailBitmapButtons, kMailChoiceBitmaps and kArt run in step: index 0 is the synchronize button
  // with its bitmap number and the "sync" art. A change in the order of one needs the same change
  // in the others.
  for (size_t i = 0; i < kMailBitmapButtons.size(); ++i) {
    const Control* c = ControlOf(shown, kMailBitmapButtons[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bitmaps[platform::ui::kNormalBitmap].id, kMailChoiceBitmaps[i]);
    EXPECT_EQ(c->bitmaps[platform::ui::kNormalBitmap].art, kArt[i]);
  }
}

// Runs the dialog with a language library whose caption differs from the built-in one, and checks
// that a text can still come out as it does without a library.
TEST_F(MailActionDialogTest, TakesItsTextsFromTheLanguageLibraryFirst) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  int error = 0;
  MailDialogContext context;
  context.languageLibrary = OpenLanguageLibrary("MAILTESTLANG", nullptr, &error);
  ASSERT_NE(context.languageLibrary, nullptr) << error;
  user_.SetScript({Answer::Press(IDCANCEL)});
  ConduitActionRecord record = Record(SYNC_FAST);
  RunMailActionDialog(&record, context);
  // The context hands this handle to the dialog, so the library may be closed only once the dialog
  // has returned.
  CloseLanguageLibrary(context.languageLibrary, nullptr);
  ASSERT_EQ(user_.record().size(), 1u);
  EXPECT_EQ(user_.record()[0].caption, "Changer l'action");
  EXPECT_EQ(ControlOf(user_.record()[0], IDC_MAIL_SETUP)->text, "&Mail Setup");
}

// Each case writes a sync.ini, opens the dialog on it, cancels, and compares the values and the
// labels shown beside them.
TEST_F(MailActionDialogTest, ShowsTheSettingsOfTheUsersFile) {
  struct Case {
    const char* what;
    std::string file;
    const char* account;  // the shared value
    // The profile and the user account share one value control, so at most one of their two labels
    // is visible. vimLabels stands for the post office and gateway labels, which appear and vanish
    // together.
    bool profileLabel, userLabel, vimLabels;
    const char* postOffice;
    const char* gateway;
  };
  // When both are given the account wins: Profile=Work with UserAccount=ann shows "ann" under the
  // user label. The two VIM rows hold the same account, PO and GW; with Interface=mapi the last
  // two stay blank and their labels hidden, with NotesVIM32 they show. With neither an account nor
  // a profile, both labels are hidden and the value is empty.
  const Case cases[] = {
      {"a profile", "[Mail]\nSystem=Maildir\nInterface=MAPI32\nProfile=Work\n", "Work", true, false,
       false, "", ""},
      {"an account before a profile",
       "[Mail]\nSystem=Maildir\nInterface=mapi32\nProfile=Work\nUserAccount=ann\n", "ann", false,
       true, false, "", ""},
      {"VIM values only for VIM",
       "[Mail]\nSystem=Maildir\nInterface=mapi\nUserAccount=ann\nPostOffice=PO\nGateway=GW\n",
       "ann", false, true, false, "", ""},
      {"VIM",
       "[Mail]\nSystem=Notes\nInterface=NotesVIM32\nUserAccount=ann\nPostOffice=PO\nGateway=GW\n",
       "ann", false, true, true, "PO", "GW"},
      {"nothing but a system", "[Mail]\nSystem=Maildir\n", "", false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(ini_, c.file);
    // Drops the dialogs recorded for the case before, so that the count of one below is this
    // case's own.
    user_.Clear();
    user_.SetScript({Answer::Press(IDCANCEL)});
    ConduitActionRecord record = Record(SYNC_FAST);
    RunMailActionDialog(&record, {});
    ASSERT_EQ(user_.record().size(), 1u);
    const ShownDialog& shown = user_.record()[0];
    // The expected system is cut out of the case's own text. In "[Mail]\nSystem=Maildir\n" the key
    // starts at 7, its 7 characters put the value at 14, and the newline at 21 ends it, giving
    // "Maildir". Each case therefore needs a newline after its System value.
    const size_t system = c.file.find("System=") + 7;
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_SYSTEM)->text,
              c.file.substr(system, c.file.find('\n', system) - system));
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_ACCOUNT)->text, c.account);
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_PROFILE_LABEL)->visible, c.profileLabel);
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_USER_LABEL)->visible, c.userLabel);
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_POST_OFFICE_LABEL)->visible, c.vimLabels);
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_GATEWAY_LABEL)->visible, c.vimLabels);
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_POST_OFFICE)->text, c.postOffice);
    EXPECT_EQ(ControlOf(shown, IDC_MAIL_GATEWAY)->text, c.gateway);
  }
}

// The radio a type shows is the type OK writes: a type the dialog cannot
// offer shows, and writes, "Do Nothing".
TEST_F(MailActionDialogTest, EachTypeShowsTheChoiceThatOkWrites) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  struct Case {
    int32_t type;
    int radio;
    int32_t written;
  };
  // Pressing OK without touching a radio can change the record: SYNC_SLOW comes in, "Do Nothing"
  // is marked, and SYNC_DO_NOTHING is written. 99 stands for a number outside the listed types and
  // ends the same way.
  const Case cases[] = {
      {SYNC_FAST, IDC_MAIL_SYNCHRONIZE, SYNC_FAST},
      {SYNC_SLOW, IDC_MAIL_DO_NOTHING, SYNC_DO_NOTHING},
      {SYNC_HANDHELD_OVERWRITES, IDC_MAIL_DO_NOTHING, SYNC_DO_NOTHING},
      {SYNC_DESKTOP_OVERWRITES, IDC_MAIL_DESKTOP_OVERWRITES, SYNC_DESKTOP_OVERWRITES},
      {SYNC_DO_NOTHING, IDC_MAIL_DO_NOTHING, SYNC_DO_NOTHING},
      {99, IDC_MAIL_DO_NOTHING, SYNC_DO_NOTHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each type is run twice, as Cancel must keep even a type that OK would replace.
    for (int answer : {IDCANCEL, IDOK}) {
      user_.Clear();
      user_.SetScript({Answer::Press(answer)});
      const ConduitActionRecord before = Record(c.type, 1);
      ConduitActionRecord record = before;
      const int32_t result = RunMailActionDialog(&record, {});
      ASSERT_EQ(user_.record().size(), 1u);
      const ShownDialog& shown = user_.record()[0];
      // Checking every radio against the expected one proves that exactly one is marked, not
      // merely that the right one is.
      for (int radio : kRadios) EXPECT_EQ(ControlOf(shown, radio)->checked, radio == c.radio);
      const bool enabled = c.radio != IDC_MAIL_DO_NOTHING;
      for (int id : kSettingsTexts) EXPECT_EQ(ControlOf(shown, id)->enabled, enabled) << id;
      // Mail Setup stays within reach whatever the choice is, even when the settings texts are
      // greyed.
      EXPECT_TRUE(ControlOf(shown, IDC_MAIL_SETUP)->enabled);
      if (answer == IDCANCEL) {
        EXPECT_EQ(result, kConfigCancelled);
        EXPECT_TRUE(SameRecord(record, before));
      } else {
        EXPECT_EQ(result, kConfigConfirmed);
        EXPECT_EQ(record.syncType, c.written);
        // Set As Default was not pressed, so OK writes the choice for the next session. The record
        // came in with flag 1.
        EXPECT_EQ(record.choiceFlag, kChoiceNextSession);
      }
    }
  }
}

// Presses radios and the default box before closing, then checks that OK writes the last state of
// the controls and that Cancel discards the same presses.
TEST_F(MailActionDialogTest, OkWritesTheChoiceAndCancelNothing) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  struct Case {
    int32_t type;
    std::vector<int> presses;  // before OK or Cancel
    int32_t written;
    int32_t flag;
  };
  // The default box toggles. Pressed once, in the second row, it gives kChoicePermanent; pressed
  // twice, in the third, it is clear again and gives kChoiceNextSession. With two radios pressed,
  // as in the last row, the later one counts.
  const Case cases[] = {
      {SYNC_FAST, {IDC_MAIL_DESKTOP_OVERWRITES}, SYNC_DESKTOP_OVERWRITES, kChoiceNextSession},
      {SYNC_DESKTOP_OVERWRITES,
       {IDC_MAIL_DO_NOTHING, IDC_MAIL_SET_AS_DEFAULT},
       SYNC_DO_NOTHING,
       kChoicePermanent},
      {SYNC_DO_NOTHING,
       {IDC_MAIL_SYNCHRONIZE, IDC_MAIL_SET_AS_DEFAULT, IDC_MAIL_SET_AS_DEFAULT},
       SYNC_FAST,
       kChoiceNextSession},
      {SYNC_SLOW, {IDC_MAIL_SYNCHRONIZE, IDC_MAIL_DO_NOTHING}, SYNC_DO_NOTHING, kChoiceNextSession},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int end : {IDOK, IDCANCEL}) {
      std::vector<Answer> script;
      for (int id : c.presses) script.push_back(Answer::Press(id));
      script.push_back(Answer::Press(end));
      user_.Clear();
      user_.SetScript(script);
      const ConduitActionRecord before = Record(c.type, 2);
      ConduitActionRecord record = before;
      const int32_t result = RunMailActionDialog(&record, {});
      // An empty script proves that each press reached the dialog and that none of the earlier
      // ones closed it.
      EXPECT_EQ(user_.ScriptLeft(), 0u);
      if (end == IDOK) {
        EXPECT_EQ(result, kConfigConfirmed);
        EXPECT_EQ(record.syncType, c.written);
        EXPECT_EQ(record.choiceFlag, c.flag);
      } else {
        EXPECT_EQ(result, kConfigCancelled);
        EXPECT_TRUE(SameRecord(record, before));
      }
    }
  }
  // Without a record there is nothing to write to, so the call reports a cancel. The script is
  // used up by now, so this call has no answer to draw on.
  EXPECT_EQ(RunMailActionDialog(nullptr, {}), kConfigCancelled);
}

TEST_F(MailActionDialogTest, HelpOpensTheConduitsHelpFileBesideTheApplications) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  // Declared before the context because the callback in it keeps a reference to this list.
  std::vector<std::pair<std::string, uint32_t>> opened;
  MailDialogContext context;
  context.openHelp = [&opened](const std::string& file, uint32_t helpContext) {
    opened.emplace_back(file, helpContext);
  };
  // The file name is replaced and the folder kept, with backslashes turned into slashes:
  // "C:\Vorn\tandry.hlp" opens "C:/Vorn/postcond.hlp". The empty path opens nothing, which is why
  // three runs leave two entries.
  for (const char* helpFile : {"/opt/tandry/help/tandry.hlp", "C:\\Vorn\\tandry.hlp", ""}) {
    context.helpFile = helpFile;
    // Help leaves the dialog open, so a Cancel must follow to end the run.
    user_.SetScript({Answer::Press(IDC_MAIL_HELP), Answer::Press(IDCANCEL)});
    ConduitActionRecord record = Record(SYNC_FAST);
    RunMailActionDialog(&record, context);
  }
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"/opt/tandry/help/postcond.hlp", 0x20066u}, {"C:/Vorn/postcond.hlp", 0x20066u}};
  EXPECT_EQ(opened, expected);
}

// Changes sync.ini underneath the open dialog and sends it the reload message, first with a
// parameter that must be ignored and then with the one that counts.
TEST_F(MailActionDialogTest, TheReloadMessageReadsTheSettingsAgain) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\nUserAccount=ann\n");
  std::string shownAfterReload;
  bool reloaded = false;
  // This hook runs while the dialog is open and about to take its next scripted answer, which lets
  // the test act between opening and Cancel. The flag keeps it to one pass however often an answer
  // is wanted.
  user_.beforeAnswer = [&](platform::ui::Dialog& dialog) {
    if (reloaded) return;
    reloaded = true;
    WriteAll(ini_, "[Mail]\nSystem=Notes\nUserAccount=bob\n");
    platform::SendMessage(dialog.hwnd(), kMailReloadSettingsMessage, 0, 1);  // not the reload
    // The file already names Notes here, so the old text shows that a last parameter of 1 does not
    // cause a reload.
    EXPECT_EQ(dialog.ItemText(IDC_MAIL_SYSTEM), "Maildir");
    // SendMessage returns after the message has been handled, so the new texts can be read on the
    // next line.
    platform::SendMessage(dialog.hwnd(), kMailReloadSettingsMessage, 0, 0);
    shownAfterReload = dialog.ItemText(IDC_MAIL_SYSTEM) + "/" + dialog.ItemText(IDC_MAIL_ACCOUNT);
  };
  user_.SetScript({Answer::Press(IDCANCEL)});
  ConduitActionRecord record = Record(SYNC_FAST);
  RunMailActionDialog(&record, {});
  EXPECT_EQ(shownAfterReload, "Notes/bob");
}

// Mail not set up: the dialog offers Mail Setup before anything else.
TEST_F(MailActionDialogTest, OffersSetupWhenMailIsNotSetUp) {
  // The script's first argument is "/C", so the user folder is "$2". The file it writes has a
  // System value, which is what makes mail count as set up afterwards.
  const std::string setUp =
      "printf '[Mail]\\nSystem=Maildir\\nInterface=mapi32\\n' > \"$2/sync.ini\"\n";
  struct Case {
    const char* what;
    std::string script;  // the setup tool beside the users' folder; empty: none
    std::vector<Answer> answers;
    int32_t result;
    int32_t written;
    int32_t flag;
  };
  // The record comes in as "Do Nothing". After a successful setup the dialog marks Synchronize and
  // Set As Default itself, so a plain OK writes SYNC_FAST and kChoicePermanent. After a No or a
  // failed setup the dialog ends as cancelled without asking further, so those rows script just
  // the answer to the box. The row without a tool needs one more OK to close the box that says so.
  const Case cases[] = {
      {"no", setUp, {Answer::Press(IDNO)}, kConfigCancelled, 0, 0},
      {"yes, then OK",
       setUp,
       {Answer::Press(IDYES), Answer::Press(IDOK)},
       kConfigConfirmed,
       SYNC_FAST,
       kChoicePermanent},
      // The choice made for the user is no answer of the user's.
      {"yes, then Cancel",
       setUp,
       {Answer::Press(IDYES), Answer::Press(IDCANCEL)},
       kConfigCancelled,
       0,
       0},
      {"yes, setup fails", "exit 3\n", {Answer::Press(IDYES)}, kConfigCancelled, 0, 0},
      {"yes, no setup", "", {Answer::Press(IDYES), Answer::Press(IDOK)}, kConfigCancelled, 0, 0},
  };
  // The last place searched is taken without a check, so it is pointed at a folder that does not
  // exist. Otherwise the row without a tool could depend on what is installed on the machine.
  platform::SettingsStore::ForCurrentUser().SetText(CoreKey(), "TandryPath",
                                                    home_.path() + "/nowhere/tandry");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier row's setup may have written the file and left its tool in place. Both must go,
    // or the next row would find mail set up, or find a tool it should lack. Removing a file that
    // is not there is no error.
    std::filesystem::remove(ini_);
    std::filesystem::remove(usersFolder_ + "/quillset");
    if (!c.script.empty()) InstallSetupBesideUsers(WriteScript("setup.sh", c.script));
    user_.Clear();
    user_.SetScript(c.answers);
    const ConduitActionRecord before = Record(SYNC_DO_NOTHING, 2);
    ConduitActionRecord record = before;
    EXPECT_EQ(RunMailActionDialog(&record, {}), c.result);
    // Nothing left over means that the dialog asked as many questions as the row expects.
    EXPECT_EQ(user_.ScriptLeft(), 0u);
    ASSERT_GE(user_.record().size(), 2u);
    const ShownDialog& box = user_.record()[0];
    EXPECT_EQ(box.kind, platform::ui::DialogKind::kMessageBox);
    EXPECT_EQ(box.caption, "Vorn Mail Setup");
    EXPECT_EQ(box.text, "Your mail is not setup for use.  Would you like to set it up now?");
    EXPECT_EQ(box.flags, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION);
    if (c.result == kConfigConfirmed) {
      EXPECT_EQ(record.syncType, c.written);
      EXPECT_EQ(record.choiceFlag, c.flag);
    } else {
      EXPECT_TRUE(SameRecord(record, before));
    }
  }
  // Without a setup tool anywhere, its box names the tool.
  const ShownDialog& missing = user_.record()[1];
  // The front end still holds what the last row recorded, as it is cleared at the start of each
  // pass. The row without a tool must therefore stay last in the table.
  EXPECT_EQ(missing.kind, platform::ui::DialogKind::kMessageBox);
  EXPECT_EQ(missing.caption, "Vorn Mail Setup");
  EXPECT_EQ(missing.text,
            "The Mail Setup cannot be found.  If you cannot find your quillset, \nyou will need to "
            "reinstall your Vorn Desktop organizer software from the \noriginal CD or diskettes "
            "that came with your Vorn organizer.");
  EXPECT_EQ(missing.flags, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

// Runs the real setup tool from the dialog and checks that the dialog then shows the file as the
// tool left it.
TEST_F(MailActionDialogTest, MailSetupRunsTheToolAndShowsWhatItWrote) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\nUserAccount=ann\n");
  InstallSetupBesideUsers();  // the real tool
  std::string shown;
  int defaultButton = 0;
  // Called before each of the two answers, so the values from before Mail Setup are overwritten by
  // those from before OK. What is checked below is the state after the tool has run.
  user_.beforeAnswer = [&](platform::ui::Dialog& dialog) {
    shown = dialog.ItemText(IDC_MAIL_SYSTEM) + "/" + dialog.ItemText(IDC_MAIL_ACCOUNT);
    defaultButton = dialog.defaultButton();
  };
  // The tool's values come from its own arguments; the dialog passes only
  // the folder, so it keeps what the file holds.
  user_.SetScript({Answer::Press(IDC_MAIL_SETUP), Answer::Press(IDOK)});
  ConduitActionRecord record = Record(SYNC_FAST);
  EXPECT_EQ(RunMailActionDialog(&record, {}), kConfigConfirmed);
  EXPECT_EQ(shown, "Maildir/ann");
  // Pressing Mail Setup must not leave that button as the default; by the time of the last answer
  // it is OK.
  EXPECT_EQ(defaultButton, IDOK);
  // The file written at the start has no such key, so finding it proves that the tool ran and
  // saved.
  EXPECT_NE(ReadAll(ini_).find("Password="), std::string::npos);  // written by the tool
}

// The user folder reaches the tool as one argument, whatever it holds.
TEST_F(MailActionDialogTest, AUserFolderWithShellCharactersIsOneArgument) {
  // A shell given this name would expand the dollar and backtick parts, split at the semicolon and
  // trip over the quotes, leaving files named pwned1 to pwned3. As a plain argument it is just a
  // long folder name with blanks in it.
  const std::string odd = usersFolder_ + "/Ann $(touch pwned1) `touch pwned2`; touch pwned3 '\"";
  std::filesystem::create_directories(odd);
  const std::string argsFile = home_.path() + "/args";
  // The script prints each argument on its own line, so a folder split at its blanks would show up
  // as extra lines.
  InstallSetupBesideUsers(WriteScript("setup.sh", "printf '%s\\n' \"$@\" > '" + argsFile + "'\n"));
  user_.SetScript({Answer::Press(IDC_MAIL_SETUP), Answer::Press(IDCANCEL)});
  ConduitActionRecord record = Record(SYNC_FAST);
  // Replaces the folder that Record filled in. Copying one byte less than the field holds leaves
  // its last zero byte in place, so the name stays terminated.
  std::strncpy(record.userFolder, odd.c_str(), sizeof record.userFolder - 1);
  // This folder needs its own set-up mail file, or the dialog would begin with the offer to run
  // setup and use up the first answer.
  WriteAll(odd + "/sync.ini", "[Mail]\nSystem=Maildir\n");
  const std::string cwd = std::filesystem::current_path();
  // The touch commands use relative names, so their files would land in the current folder. Moving
  // it into the private home puts them where the search below looks. The folder belongs to the
  // whole process and is put back for the tests that follow.
  std::filesystem::current_path(home_.path());
  RunMailActionDialog(&record, {});
  std::filesystem::current_path(cwd);
  // Exactly two lines: the switch, then the folder unchanged.
  EXPECT_EQ(ReadAll(argsFile), "/C\n" + odd + "\n");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name != "pwned1" && name != "pwned2" && name != "pwned3") << entry.path();
  }
}

// Holds the lock as a running tool would and presses Mail Setup; the dialog must answer with a box
// and start nothing.
TEST_F(MailActionDialogTest, ASecondSetupIsRefusedWhileOneRuns) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  const std::string argsFile = home_.path() + "/args";
  InstallSetupBesideUsers(WriteScript("setup.sh", "touch '" + argsFile + "'\n"));
  // The lock file is made inside the runtime folder, so the folder has to exist before Take can
  // succeed.
  ASSERT_TRUE(platform::MakeDirs(platform::RuntimeDir()));
  MailSetupLock running;  // as a running tool holds it
  // An flock belongs to the opened file and not to the process, so this hold also shuts out a
  // separate opening of the file by the dialog in the same process. It lasts until the object goes
  // at the end of the test.
  ASSERT_TRUE(running.Take());
  // The OK closes the box and the Cancel closes the dialog, which stays open after the refusal.
  user_.SetScript({Answer::Press(IDC_MAIL_SETUP), Answer::Press(IDOK), Answer::Press(IDCANCEL)});
  ConduitActionRecord record = Record(SYNC_FAST);
  RunMailActionDialog(&record, {});
  // The script would have made this file, so its absence shows that the tool was not started.
  EXPECT_FALSE(std::filesystem::exists(argsFile));
  // The dialog was shown first and the box over it second, hence index 1 below.
  ASSERT_EQ(user_.record().size(), 2u);
  const ShownDialog& box = user_.record()[1];
  EXPECT_EQ(box.caption, "Vorn Mail Setup");
  EXPECT_EQ(box.text,
            "Mail Setup is already open.  Please complete the current setup before attempting "
            "another Mail Setup.");
  EXPECT_EQ(box.flags, platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
}

}  // namespace
}  // namespace maildialogtest
