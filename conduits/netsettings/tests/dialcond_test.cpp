// dialcond.so as the manager sees it: loaded by path, bound by name, called
// and freed. Its exports, its information codes, its configuration through
// its action dialog, and a run that installs a template.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "conduits/netsettings/service_action_dialog.h"
#include "conduits/netsettings/service_conduit_app.h"
#include "conduits/netsettings/tests/netsettings_run_fixture.h"
#include "conduits/shell/tests/loaded_conduit.h"
#include "conduits/shell/tests/scripted_plugin_test.h"
#include "platform/files/paths.h"
#include "platform/msgloop/message_loop.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/vdcmn21.h"

namespace {

using platform::ui::Answer;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// Checks the conduit through the library's entry points, with a scripted user answering its
// dialog, and then the dialog and application classes directly. In the DialcondConfig tests
// SetScript() has to come before the call that opens a dialog, as it holds the answers for that
// dialog. Shown(n, id) gives a control as dialog n first showed it, n counting from 0 over the
// dialogs of one test. DialcondRun joins the library to the simulated handheld for one whole run.
TEST(DialcondLibrary, ExportsOnlyItsEntryPoints) {
  // The sets must be equal, so one more exported symbol fails the test just as a lost one does.
  EXPECT_EQ(testconduit::DefinedNames(DIALCOND_PATH),
            (std::set<std::string>{"CfgConduit", "ConfigureConduit", "GetConduitInfo",
                                   "GetConduitName", "GetConduitVersion", "OpenConduit"}));
  // The language library has to lie in the same folder as dialcond.so.
  EXPECT_TRUE(
      platform::FileExists(platform::JoinPath(platform::DirName(DIALCOND_PATH), "DIALLANG.so")));
  testconduit::LoadedConduit plugin(DIALCOND_PATH);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  EXPECT_EQ(plugin.version(), 0x101u);
  char name[80] = {};
  EXPECT_EQ(plugin.name(name, sizeof name), 0);
  EXPECT_STREQ(name, "Install Service Templates");
  // The name has 25 characters, so a buffer of 25 is refused and 26 is the smallest that works.
  EXPECT_EQ(plugin.name(name, 25), -1);  // no room for its NUL
  EXPECT_EQ(plugin.name(name, 26), 0);
}

TEST(DialcondLibrary, InformationCodes) {
  testconduit::LoadedConduit plugin(DIALCOND_PATH);
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  testconduit::ExpectInformationCodes(plugin, "Install Service Templates", 4u);
}

// Answers from a script; before each answer it may look at the dialog.
class User : public platform::ui::HeadlessFrontEnd {
 public:
  std::function<void(platform::ui::Dialog&)> beforeAnswer;
  // The hook runs before the base class gives the scripted answer, so it sees the dialog as the
  // answer before left it, still open.
  void AnswerWanted(platform::ui::Dialog& dialog) override {
    if (beforeAnswer) beforeAnswer(dialog);
    HeadlessFrontEnd::AnswerWanted(dialog);
  }
};

class Plugin : public testconduit::LoadedConduit {
 public:
  // Supplies the path in a default constructor, so that a fixture can hold the plugin as a plain
  // member.
  Plugin() : LoadedConduit(DIALCOND_PATH) {}
};

class DialcondConfig : public testconduit::ScriptedPluginTest<Plugin, User> {};

// One record goes through three dialogs, each call starting from what the last one left. OK writes
// the action shown as chosen, and a flag of 1 when "set as default" was pressed or 2 when it was
// not. Cancel gives -1 and keeps syncType.
TEST_F(DialcondConfig, ConfigureWritesThreeOrSixAndTheDefaultFlag) {
  ConduitActionRecord record{};
  record.syncType = SYNC_FAST;  // 0: shown as do nothing
  // Starts at 1 so that the 2 expected below must have been written by the call.
  record.choiceFlag = 1;
  user.SetScript({Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, SYNC_DO_NOTHING);
  EXPECT_EQ(record.choiceFlag, 2);
  ASSERT_NE(Shown(0, IDC_SERVICE_DO_NOTHING), nullptr);
  EXPECT_TRUE(Shown(0, IDC_SERVICE_DO_NOTHING)->checked);
  EXPECT_FALSE(Shown(0, IDC_SERVICE_INSTALL)->checked);
  EXPECT_EQ(Shown(0, IDC_SERVICE_GROUP)->text, "Tandry Action for Install Service Templates");
  EXPECT_EQ(Shown(0, IDC_SERVICE_INSTALL_ICON)->bitmaps[0].id, 20202);
  EXPECT_EQ(Shown(0, IDC_SERVICE_DO_NOTHING_ICON)->bitmaps[0].id, 20201);
  EXPECT_EQ(user.record().at(0).templateId, 20203);

  user.SetScript({Answer::Press(IDC_SERVICE_INSTALL), Answer::Press(IDC_SERVICE_SET_AS_DEFAULT),
                  Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  EXPECT_EQ(record.choiceFlag, 1);

  // Set to 1 again, so that the 0 seen after Cancel can only come from the cancelled call.
  record.choiceFlag = 1;
  user.SetScript({Answer::Press(IDC_SERVICE_DO_NOTHING), Answer::Press(IDCANCEL)});
  EXPECT_EQ(plugin.configure(&record), -1);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  EXPECT_EQ(record.choiceFlag, 0);                      // cleared before the dialog
  EXPECT_TRUE(Shown(2, IDC_SERVICE_INSTALL)->checked);  // 3 is shown as install
  EXPECT_EQ(plugin.configure(nullptr), -1);
}

TEST_F(DialcondConfig, CfgConduitChecksThenAsks) {
  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  request.currentType = SYNC_DO_NOTHING;
  request.chosenType = SYNC_DO_NOTHING;
  request.choiceFlag = 2;
  // The size is handed over twice, in request.size and through this pointer; the accepted calls
  // have 352 in both.
  uint32_t size = 352;
  user.SetScript({Answer::Press(IDC_SERVICE_INSTALL), Answer::Press(IDOK)});
  EXPECT_EQ(plugin.cfg(0, &request, &size), 0);
  EXPECT_EQ(request.chosenType, SYNC_DESKTOP_OVERWRITES);
  EXPECT_EQ(request.choiceFlag, 2);
  // Shown() tells the state at opening: install was pressed later in this same dialog, yet it
  // reads as unchecked here.
  EXPECT_FALSE(Shown(0, IDC_SERVICE_INSTALL)->checked);

  // Both type fields now hold install and the script presses neither choice, so OK hands back the
  // action the dialog opened with; just the flag changes, from 2 to 1.
  request.currentType = SYNC_DESKTOP_OVERWRITES;
  user.SetScript({Answer::Press(IDC_SERVICE_SET_AS_DEFAULT), Answer::Press(IDOK)});
  EXPECT_EQ(plugin.cfg(0, &request, &size), 0);
  EXPECT_EQ(request.chosenType, SYNC_DESKTOP_OVERWRITES);
  EXPECT_EQ(request.choiceFlag, 1);

  // Escape counts as Cancel, so the call returns -1.
  user.SetScript({Answer::Escape()});
  EXPECT_EQ(plugin.cfg(0, &request, &size), -1);

  testconduit::ExpectRefusedCfgCalls(plugin, request);
  EXPECT_EQ(user.record().size(), 3u);  // no dialog for a refused call
}

// The dialog by itself: help with its context from the button and the key,
// and a double click on a choice acts as OK.
class ProbeDialog : public CServiceActionDlg {
 public:
  using CServiceActionDlg::OnCommand;
};

TEST_F(DialcondConfig, TheDialogsHelpAndDoubleClick) {
  std::vector<uint32_t> asked;
  int waits = 0;
  user.beforeAnswer = [&](platform::ui::Dialog& d) {
    // True just before the second answer: the help button has been pressed by then and Cancel has
    // not, so the message reaches an open dialog. The handler is therefore asked twice, once by
    // each way, with the same context.
    if (waits++ == 1) platform::SendMessage(d.hwnd(), kServiceDialogHelpMessage);
  };
  user.SetScript({Answer::Press(IDC_SERVICE_HELP), Answer::Press(IDCANCEL)});
  CServiceActionDlg dialog;
  dialog.SetHelpHandler([&](uint32_t context) { asked.push_back(context); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(asked, (std::vector<uint32_t>{0x2018F, 0x2018F}));
  // The hook refers to locals of this test, while user belongs to the fixture and outlives them.
  user.beforeAnswer = nullptr;

  // The Escape after each double click is left over when it acted as OK.
  const struct {
    int control;
    int32_t from, choice;
  } cases[] = {{IDC_SERVICE_DO_NOTHING, CServiceActionDlg::kInstall, CServiceActionDlg::kDoNothing},
               {IDC_SERVICE_INSTALL, CServiceActionDlg::kDoNothing, CServiceActionDlg::kInstall}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ProbeDialog twice;
    // Starts on the opposite choice, so the value checked below must come from the double click.
    twice.SetChoice(c.from);
    user.SetScript({Answer::DoubleClick(c.control), Answer::Escape()});
    EXPECT_EQ(twice.DoModal(), IDOK);
    EXPECT_EQ(twice.choice(), c.choice);
  }
}

// A start function that returns a different value on each call, handed to the second application
// object in place of the default one.
int32_t CountedInit() {
  static int32_t calls = 0;
  return ++calls;
}

TEST(ServiceConduitApp, StartsTheDialogLibraryOncePerLoadAndHasNoHelpFile) {
  // Both counters are shared by the whole process, so the test compares with their values at its
  // start. With before at 0 the first object starts the dialog library and the count rises by one;
  // with an earlier object still alive it stays the same.
  const int32_t before = CConduitApp::StartupCount();
  const int32_t inits = Vdcmn21InitCount();
  {
    CServiceConduitApp app;
    EXPECT_EQ(CConduitApp::StartupCount(), before + 1);
    EXPECT_EQ(Vdcmn21InitCount(), inits + (before == 0 ? 1 : 0));
    EXPECT_TRUE(app.helpFilePath().empty());
    app.OpenHelp(0x2018F);
    EXPECT_EQ(app.helpContexts(), std::vector<uint32_t>{0x2018F});
    CServiceConduitApp second(&CountedInit);
    EXPECT_EQ(Vdcmn21InitCount(), inits + (before == 0 ? 1 : 0));  // not again
  }
  // Both objects have left the block, and each has taken back its own start.
  EXPECT_EQ(CConduitApp::StartupCount(), before);
}

// The two bitmaps are loaded again in the new button face when the
// desktop's colours change.
TEST_F(DialcondConfig, TheBitmapsFollowTheButtonFace) {
  ProbeDialog dialog;
  // Open() shows the dialog without waiting for answers, so no script is needed and the colour can
  // change while the controls exist.
  ASSERT_TRUE(dialog.Open());
  const platform::ui::Colour before = user.SysColor(platform::ui::COLOR_BTNFACE);
  user.SetSysColor(platform::ui::COLOR_BTNFACE, 0x336699);
  for (int id : {IDC_SERVICE_INSTALL_ICON, IDC_SERVICE_DO_NOTHING_ICON}) {
    const platform::ui::Control* c = dialog.FindControl(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->bitmaps[platform::ui::kNormalBitmap].greyDrawnAs,
              std::optional<platform::ui::Colour>(0x336699))
        << id;
  }
  user.SetSysColor(platform::ui::COLOR_BTNFACE, before);
  dialog.Close();
}

class DialcondRun : public netsettest::RunFixture {
 protected:
  // Being a member of the derived class, it is built after the log capture and destroyed after
  // TearDown() has ended the session.
  Plugin plugin;
};

TEST_F(DialcondRun, OpenConduitInstallsAWaitingTemplate) {
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  const std::string path = Put("MyISP.svt", "set userID bob\n");
  EXPECT_EQ(plugin.open(nullptr, &info), 0) << captured.Text();
  handheld::Database* db = NetworkDb();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->records.size(), 1u);
  EXPECT_FALSE(Exists(path));
  // The capture hook set in the test sees the lines the loaded library writes, so both share one
  // suite log. "OK" in the heading also means that no message was logged.
  EXPECT_TRUE(captured.Has("OK Install Service Templates")) << captured.Text();
}

}  // namespace
