// taskcond.so as the manager sees it: loaded by path from the plug-in
// folder, bound by name, called and freed. What it exports, what its entry
// points answer, its configuration through a scripted user, and its start-up
// on every load.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "conduits/framework/tests/engine_test_support.h"
#include "conduits/shell/tests/loaded_conduit.h"
#include "conduits/shell/tests/scripted_plugin_test.h"
#include "manager/conduit/conduit_api.h"
#include "platform/files/paths.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/action_dialog.h"
#include "suite/vdcmn21/vdcmn21.h"

namespace {

using platform::ui::Answer;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// Gives the run tests a callback that is not null, since a null one makes OpenConduit answer -1
// before the engine's result can be seen. It drops the text and answers 0.
int32_t Notice(const char*) {
  return 0;
}

// Fixes the library path in a default constructor, because the fixtures hold the plug-in as a
// plain member and pass it no arguments.
class Plugin : public testconduit::LoadedConduit {
 public:
  Plugin() : LoadedConduit(TASKCOND_PATH) {}
};

bool IsLoaded() {
  // RTLD_NOLOAD yields a handle only when the library is already resident and never loads it. A
  // handle obtained this way still counts as a reference, so it is closed at once; otherwise the
  // check itself would keep the library in memory.
  void* handle = dlopen(TASKCOND_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(TaskcondLibrary, ExportsOnlyItsEntryPointsAndSitsBesideItsLanguageLibrary) {
  // The sets are compared for equality, so one export too many fails as surely as a missing one.
  ASSERT_EQ(testconduit::DefinedNames(TASKCOND_PATH),
            (std::set<std::string>{"CfgConduit", "ConfigureConduit", "GetConduitInfo",
                                   "GetConduitName", "GetConduitVersion", "OpenConduit"}));

  const std::string folder = platform::DirName(TASKCOND_PATH);
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder, "TASKLANG.so")));
  EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder, "VDCMN21.so")));
}

TEST(TaskcondLibrary, EveryLoadInitialisesTheDialogLibraryAgain) {
  // The count goes on across loads within the process, so the test measures from a baseline: if it
  // stands at 3 here, the first load must make it 4 and the second 5.
  const int32_t before = Vdcmn21InitCount();
  {
    // The inner block ends this object's life before the IsLoaded check. With the library still
    // resident, the second load would only add a reference and run no start-up code.
    Plugin first;
    ASSERT_TRUE(first.loaded()) << dlerror();
    EXPECT_EQ(Vdcmn21InitCount(), before + 1);
    // Used once loaded, as the manager does.
    EXPECT_EQ(first.version(), 0x101u);
  }
  EXPECT_FALSE(IsLoaded());  // really freed
  Plugin second;
  ASSERT_TRUE(second.loaded());
  EXPECT_EQ(Vdcmn21InitCount(), before + 2);
  char name[80] = {};
  EXPECT_EQ(second.name(name, sizeof name), 0);
  EXPECT_STREQ(name, "To Do List");
}

using TaskcondEntries = testconduit::ScriptedPluginTest<Plugin>;

TEST_F(TaskcondEntries, ANullCallbackAnswersMinusOne) {
  ConduitRunInfo info{};
  info.syncType = SYNC_DO_NOTHING;
  // The null callback settles the answer whether or not a run record comes with it.
  EXPECT_EQ(plugin.open(nullptr, &info), -1);
  EXPECT_EQ(plugin.open(nullptr, nullptr), -1);
}

TEST_F(TaskcondEntries, InformationAnswers) {
  ConduitInfoRequest request{1, 80, FourCharCode('t', 'o', 'd', 'o'), 0, {}};
  char name[261] = {};
  uint32_t size = sizeof name;
  EXPECT_EQ(plugin.info(INFO_NAME, &request, name, &size), 0);
  EXPECT_STREQ(name, "To Do List");
  uint32_t word = 0;
  size = 4;
  EXPECT_EQ(plugin.info(INFO_MFC_VERSION, nullptr, &word, &size), 0);
  EXPECT_EQ(word, kClassLibraryVersion);
  EXPECT_EQ(plugin.info(INFO_DEFAULT_TYPE, nullptr, &word, &size), 0);
  EXPECT_EQ(word, uint32_t(SYNC_FAST));
  // The same question was answered with a size of 4, so this shows that a larger buffer is refused
  // too, not just a smaller one.
  size = 8;
  EXPECT_EQ(plugin.info(INFO_MFC_VERSION, nullptr, &word, &size), CCE_BAD_SIZE);
  // size is still 8, which the call before was refused for, yet the unknown kind is what gets
  // reported.
  EXPECT_EQ(plugin.info(static_cast<ConduitInfoKind>(3), nullptr, &word, &size), CCE_UNKNOWN_KIND);
  EXPECT_EQ(plugin.info(INFO_NAME, &request, nullptr, &size), CCE_NO_OUTPUT);
  uint32_t flag = 1, configSize = 352;
  ConduitConfigRequest config{};
  config.version = 1;
  EXPECT_EQ(plugin.cfg(flag, &config, &configSize), CCE_BAD_FLAG);
  // flag is still 1, which alone gave CCE_BAD_FLAG just above. Getting the size error now shows
  // that the size is judged before the flag.
  configSize = 351;
  EXPECT_EQ(plugin.cfg(flag, &config, &configSize), CCE_BAD_CONFIG_SIZE);
}

TEST_F(TaskcondEntries, ConfigureAndCfgThroughTheActionDialog) {
  ConduitActionRecord record{};
  record.syncType = SYNC_FAST;
  record.choiceFlag = 1;
  user.SetScript({Answer::Press(IDC_ACTION_DESKTOP_OVERWRITES), Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  // choiceFlag tells how the dialog ended: 2 for a choice confirmed with OK alone, 1 when Set As
  // Default was pressed first, 0 after a cancel. It starts at 1 here, so the 2 must have been
  // written by the call.
  EXPECT_EQ(record.choiceFlag, 2);

  user.SetScript({Answer::Press(IDC_ACTION_SYNCHRONIZE), Answer::Press(IDCANCEL)});
  EXPECT_EQ(plugin.configure(&record), -1);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  EXPECT_EQ(record.choiceFlag, 0);

  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  request.currentType = SYNC_HANDHELD_OVERWRITES;
  request.chosenType = SYNC_HANDHELD_OVERWRITES;
  request.choiceFlag = 2;
  uint32_t size = 352;
  user.SetScript({Answer::Press(IDC_ACTION_DO_NOTHING), Answer::Press(IDC_ACTION_SET_AS_DEFAULT),
                  Answer::Press(IDOK)});
  EXPECT_EQ(plugin.cfg(0, &request, &size), 0);
  EXPECT_EQ(request.chosenType, SYNC_DO_NOTHING);
  EXPECT_EQ(request.choiceFlag, 1);

  // Escape counts as a cancel: the answer is -1 and chosenType keeps what the previous call
  // stored.
  user.SetScript({Answer::Escape()});
  EXPECT_EQ(plugin.cfg(0, &request, &size), -1);
  EXPECT_EQ(request.chosenType, SYNC_DO_NOTHING);

  // SetScript does not clear the record of shown dialogs, so two configure and two cfg calls add
  // up to four.
  ASSERT_EQ(user.record().size(), 4u);
  for (const auto& shown : user.record()) {
    EXPECT_EQ(shown.templateId, IDD_TANDRY_ACTION);
    EXPECT_EQ(shown.caption, "Change Tandry Action");
  }
}

// A run of the plug-in against the simulated handheld in this process.
class TaskcondRun : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    // This override hides the base SetUp, so it has to be called by hand.
    EngineTest::SetUp();
    ASSERT_TRUE(plugin.loaded()) << dlerror();
  }
  Plugin plugin;
};

TEST_F(TaskcondRun, OpenConduitRunsTheEngineAndAnswersItsResult) {
  info.syncType = static_cast<SyncType>(8);
  EXPECT_EQ(plugin.open(&Notice, &info), 4114);

  info.syncType = SYNC_DO_NOTHING;
  // Emptied so that text from the refused run above cannot satisfy the last check.
  log.clear();
  EXPECT_EQ(plugin.open(&Notice, &info), 0);
  EXPECT_FALSE(log.empty());
}

TEST_F(TaskcondRun, AHandheldItemReachesTheDesktopFile) {
  AddHandheldItem(0x101, handheld::kAttrDirty, 1,
                  enginetest::ToDoBody(enginetest::DateWord(2024, 3, 7), 0x81, "Call the bank"));
  info.syncType = SYNC_HANDHELD_OVERWRITES;
  EXPECT_EQ(plugin.open(&Notice, &info), 0);
  const std::vector<enginetest::Item> items = Desktop();
  // Stops the test on a wrong count, since items[0] of an empty vector is undefined.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].description, "Call the bank");
  EXPECT_EQ(items[0].id, 0x101u);
  EXPECT_TRUE(items[0].completed);
}

}  // namespace
