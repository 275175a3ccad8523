// costcond.so as the manager sees it: loaded by path from the plug-in folder,
// bound by name, called and freed. What it exports, its entry points, its
// action dialog through a scripted user, and a run.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "conduits/expense/expense_action_dialog.h"
#include "conduits/expense/expense_engine.h"
#include "conduits/framework/tests/engine_test_support.h"
#include "conduits/shell/tests/loaded_conduit.h"
#include "conduits/shell/tests/scripted_plugin_test.h"
#include "manager/conduit/conduit_api.h"
#include "platform/files/paths.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/vdcmn21.h"

namespace {

using platform::ui::Answer;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// The callback for a real run. It has to exist, because OpenConduit answers -1 without one, but
// its answers play no part in what is tested.
int32_t Notice(const char*) {
  return 0;
}

class Plugin : public testconduit::LoadedConduit {
 public:
  Plugin() : LoadedConduit(COSTCOND_PATH) {}
};

// RTLD_NOLOAD returns a handle only when the library is already in the process. That handle counts
// as a reference, so it is closed again; otherwise the check itself would keep the library loaded.
bool IsLoaded() {
  void* handle = dlopen(COSTCOND_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(CostcondLibrary, ExportsOnlyItsEntryPointsAndSitsBesideItsLanguageLibrary) {
  // The whole sets are compared, so an extra exported name fails the test just as a missing one
  // does.
  EXPECT_EQ(testconduit::DefinedNames(COSTCOND_PATH),
            (std::set<std::string>{"CfgConduit", "ConfigureConduit", "GetConduitInfo",
                                   "GetConduitName", "GetConduitVersion", "OpenConduit"}));
  const std::string folder = platform::DirName(COSTCOND_PATH);
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder, "COSTLANG.so")));
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder, "VDCMN21.so")));
}

TEST(CostcondLibrary, EveryLoadInitialisesTheDialogLibraryAgain) {
  // The counter belongs to the process and other tests may have raised it, so only the increase is
  // checked.
  const int32_t before = Vdcmn21InitCount();
  {
    // The inner scope ends this plug-in's life, so that the library is unloaded before the second
    // load.
    Plugin first;
    ASSERT_TRUE(first.loaded()) << dlerror();
    EXPECT_EQ(Vdcmn21InitCount(), before + 1);
    EXPECT_EQ(first.version(), 0x101u);
  }
  // If the library were still resident, the second load would only add a reference and prove
  // nothing about initialising again.
  EXPECT_FALSE(IsLoaded());
  Plugin second;
  ASSERT_TRUE(second.loaded());
  EXPECT_EQ(Vdcmn21InitCount(), before + 2);
  char name[80] = {};
  EXPECT_EQ(second.name(name, sizeof name), 0);
  EXPECT_STREQ(name, "Expense");
  // "Expense" has seven letters and needs an eighth byte for its NUL, so seven bytes are refused.
  char small[7] = {};
  EXPECT_EQ(second.name(small, sizeof small), -1);  // never cut
}

using CostcondEntries = testconduit::ScriptedPluginTest<Plugin>;

TEST_F(CostcondEntries, ANullCallbackAnswersMinusOne) {
  ConduitRunInfo info{};
  info.syncType = SYNC_DO_NOTHING;
  // The callback is tested with valid run information and then with none; the answer is the same.
  EXPECT_EQ(plugin.open(nullptr, &info), -1);
  EXPECT_EQ(plugin.open(nullptr, nullptr), -1);
}

TEST_F(CostcondEntries, InformationAnswers) {
  ConduitInfoRequest request{1, 80, FourCharCode('e', 'x', 'p', 'n'), 0, {}};
  char name[256] = {};
  uint32_t size = sizeof name;
  EXPECT_EQ(plugin.info(INFO_NAME, &request, name, &size), 0);
  EXPECT_STREQ(name, "Expense");
  uint32_t word = 0;
  // The room now describes the 32-bit word, no longer the 256-byte name buffer.
  size = 4;
  EXPECT_EQ(plugin.info(INFO_MFC_VERSION, nullptr, &word, &size), 0);
  EXPECT_EQ(word, 0x500u);
  EXPECT_EQ(plugin.info(INFO_DEFAULT_TYPE, nullptr, &word, &size), 0);
  EXPECT_EQ(word, uint32_t(SYNC_FAST));
  // A missing output and a missing size have separate codes, so the caller can tell which argument
  // was absent.
  EXPECT_EQ(plugin.info(INFO_NAME, &request, nullptr, &size), CCE_NO_OUTPUT);
  EXPECT_EQ(plugin.info(INFO_NAME, &request, name, nullptr), CCE_NO_SIZE);
}

// The configuration through the dialog: what the user sees and what the
// record says afterwards, for each way in.
TEST_F(CostcondEntries, ConfigureOffersOnlySynchronizeAndDoNothing) {
  ConduitActionRecord record{};
  // Starts from a choice the dialog shows as disabled, to prove that OK alone does not replace it.
  record.syncType = SYNC_DESKTOP_OVERWRITES;
  record.choiceFlag = 1;
  bool checkedShown = false;
  user.SetScript({Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);  // the disabled choice kept
  // The flag starts at 1 and must be rewritten: OK alone gives 2, OK after the set-as-default
  // button gives 1, and Cancel gives 0.
  EXPECT_EQ(record.choiceFlag, 2);
  ASSERT_EQ(user.record().size(), 1u);
  const auto& shown = user.record()[0];
  EXPECT_EQ(shown.templateId, 399);
  for (const auto& control : shown.controls) {
    const bool off =
        control.id == 405 || control.id == 406 || control.id == 408 || control.id == 409;
    // Compares in both directions, so a control disabled by mistake fails as well as one left
    // enabled.
    EXPECT_EQ(control.enabled, !off) << control.id;
    if (control.id == 405) checkedShown = control.checked;
    if (control.id == 403) {
      EXPECT_EQ(control.text, "Expense");
    }
    if (control.id == 389) {
      EXPECT_EQ(control.bitmaps[0].id, 129);
      EXPECT_EQ(control.bitmaps[0].art, "sync");
      EXPECT_EQ(control.bitmaps[0].width, 32);
    }
    if (control.id == 410) {
      EXPECT_EQ(control.bitmaps[0].id, 131);
      EXPECT_EQ(control.bitmaps[0].art, "do-nothing");
    }
  }
  // The flag is set only while visiting control 405, so this also fails if that control is absent.
  // It is checked even though it is disabled.
  EXPECT_TRUE(checkedShown);

  user.SetScript({Answer::Press(IDC_ACTION_DO_NOTHING), Answer::Press(IDC_ACTION_SET_AS_DEFAULT),
                  Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, SYNC_DO_NOTHING);
  EXPECT_EQ(record.choiceFlag, 1);

  // Cancel discards the choice just pressed: syncType stays at do nothing, while choiceFlag is
  // still changed.
  user.SetScript({Answer::Press(IDC_ACTION_SYNCHRONIZE), Answer::Press(IDCANCEL)});
  EXPECT_EQ(plugin.configure(&record), -1);
  EXPECT_EQ(record.syncType, SYNC_DO_NOTHING);
  EXPECT_EQ(record.choiceFlag, 0);

  // The second way in takes a versioned request with separate current and chosen types. Its size
  // must match: 352 is accepted and 351 refused.
  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  request.currentType = SYNC_DO_NOTHING;
  request.chosenType = SYNC_DO_NOTHING;
  request.choiceFlag = 2;
  uint32_t size = 352;
  user.SetScript({Answer::Press(IDC_ACTION_SYNCHRONIZE), Answer::Press(IDOK)});
  EXPECT_EQ(plugin.cfg(0, &request, &size), 0);
  EXPECT_EQ(request.chosenType, SYNC_FAST);
  EXPECT_EQ(request.choiceFlag, 2);
  user.SetScript({Answer::Escape()});
  EXPECT_EQ(plugin.cfg(0, &request, &size), -1);
  // Escape returns -1 and leaves the type chosen by the previous call.
  EXPECT_EQ(request.chosenType, SYNC_FAST);
  size = 351;
  EXPECT_EQ(plugin.cfg(0, &request, &size), CCE_BAD_CONFIG_SIZE);
}

// The dialog by itself: help goes out with its context, and a double click
// on a choice acts as OK.
class ProbeDialog : public CExpenseActionDlg {
 public:
  using CExpenseActionDlg::OnCommand;
};

TEST_F(CostcondEntries, TheDialogsHelpAndDoubleClick) {
  ProbeDialog dialog;
  std::vector<uint32_t> contexts;
  dialog.SetHelpHandler([&](uint32_t context) { contexts.push_back(context); });
  dialog.SetChoice(0);
  dialog.OnCommand(IDC_ACTION_HELP, 0);
  dialog.OnCommand(IDC_EXPENSE_HELP_COMMAND, 0);
  // Both commands must report the same context, one entry each and in order.
  EXPECT_EQ(contexts, (std::vector<uint32_t>{0x2018F, 0x2018F}));

  // The Escape after each double click is left over when it acted as OK;
  // one on a disabled choice does not fit and is dropped.
  const struct {
    int control;
    int result;
    int choice;
  } cases[] = {{IDC_ACTION_DO_NOTHING, IDOK, 3},
               {IDC_ACTION_SYNCHRONIZE, IDOK, 0},
               {IDC_ACTION_HANDHELD_OVERWRITES, IDCANCEL, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ProbeDialog twice;
    // Each enabled case starts on the other choice, so the final value shows that the double click
    // selected it. The disabled case starts at 3 and must stay there.
    twice.SetChoice(c.control == IDC_ACTION_DO_NOTHING ? 0 : 3);
    // With Cancel as the default button, an IDOK result cannot have come from pressing the
    // default.
    twice.SetDefaultButton(IDCANCEL);
    user.SetScript({Answer::DoubleClick(c.control), Answer::Escape()});
    EXPECT_EQ(twice.DoModal(), c.result);
    EXPECT_EQ(twice.choice(), c.choice);
    // Removes an unused Escape so that it cannot answer the next dialog.
    user.SetScript({});
  }
}

// The choice bitmaps are loaded again in the new button face when the
// desktop's colours change; only the normal picture is given, so that a
// disabled choice is greyed by the front-end.
TEST_F(CostcondEntries, TheChoiceBitmapsFollowTheButtonFace) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Open());
  const platform::ui::Colour before = user.SysColor(platform::ui::COLOR_BTNFACE);
  // The colour changes after the dialog is open, so the checks below see the reloaded pictures,
  // not the first ones.
  user.SetSysColor(platform::ui::COLOR_BTNFACE, 0x336699);
  for (int id : {389, 408, 409, 410}) {
    const platform::ui::Control* c = dialog.FindControl(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->bitmaps[platform::ui::kNormalBitmap].greyDrawnAs,
              std::optional<platform::ui::Colour>(0x336699))
        << id;
    // An id of 0 means that no separate disabled picture was given.
    EXPECT_EQ(c->bitmaps[platform::ui::kDisabledBitmap].id, 0) << id;
  }
  // Puts the old colour back before the dialog closes.
  user.SetSysColor(platform::ui::COLOR_BTNFACE, before);
  dialog.Close();
}

// Runs the plug-in on the engine tests' handheld database and desktop folder, which the
// entry-point tests do not need.
class CostcondRun : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    // The base class prepares the run before the plug-in is checked; a failed load reports the
    // loader's own message.
    EngineTest::SetUp();
    ASSERT_TRUE(plugin.loaded()) << dlerror();
  }
  Plugin plugin;
};

TEST_F(CostcondRun, AHandheldExpenseReachesTheDesktopFileAndItsExport) {
  // Date 1999-03-07, Lunch, Cash, United States; texts amount and vendor.
  const uint16_t date = enginetest::DateWord(1999, 3, 7);
  // The date goes high byte first, then type, payment, currency and the unused byte.
  enginetest::Bytes body = {uint8_t(date >> 8), uint8_t(date), 15, 1, 23, 0};
  for (const std::string text : {"12.50", "Cafe", "", "", ""}) {
    body.insert(body.end(), text.begin(), text.end());
    // Empty texts still need their NUL. The body is 6 fixed bytes and 6 + 5 + 1 + 1 + 1 for the
    // texts, 20 in all.
    body.push_back(0);
  }
  HandheldDb();
  AddHandheldItem(0x101, handheld::kAttrDirty, 1, body);
  info.syncType = SYNC_HANDHELD_OVERWRITES;
  EXPECT_EQ(plugin.open(&Notice, &info), 0);
  CExpenseTable table;
  // The table is read back from disk, so the test covers what was saved and not only what was in
  // memory.
  ASSERT_EQ(table.OpenFrom(DesktopPath(), 0), 0);
  EXPECT_EQ(table.GetRecordCount(), 1);
  // Binary mode keeps the carriage returns that the expected row contains.
  std::ifstream in(folder + "todo.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The four tabs after "Cafe" enclose three empty texts, and 257 is the record number 0x101 in
  // decimal. A search is enough, since the row stands both under its trip and in the full list.
  EXPECT_NE(
      text.str().find("Business\t3/7/1999\tLunch\tCash\tUnited States\t12.50\tCafe\t\t\t\t257\r\n"),
      std::string::npos)
      << text.str();
}

}  // namespace
