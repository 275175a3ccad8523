// setupcond.so as the manager sees it: loaded by path, bound by name, called
// and freed. Its exports, its own information codes, its configuration
// through the install dialog, and a run that installs a file.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "conduits/install/tests/install_files.h"
#include "conduits/install/tests/install_test_support.h"
#include "conduits/shell/tests/loaded_conduit.h"
#include "conduits/shell/tests/scripted_plugin_test.h"
#include "manager/conduit/conduit_api.h"
#include "platform/files/paths.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/ui_codes.h"
#include "suite/vdcmn21/install_dialog.h"

namespace {

using platform::ui::Answer;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// The run test needs a callback that is not null, and what this one is told does not matter.
int32_t Notice(const char*) {
  return 0;
}

// One load of the plug-in, with its export beyond the six.
class Plugin : public testconduit::LoadedConduit {
 public:
  // The base class opens the library before this member is set up, so the extra export can be
  // looked up in it at once.
  Plugin() : LoadedConduit(SETUPCOND_PATH), mfc(Symbol<GetMFCVersionFn>(kGetMFCVersionExport)) {}
  // A load without the version export counts as failed, so a test that asserts this first cannot
  // call mfc through a null pointer.
  bool loaded() const { return LoadedConduit::loaded() && mfc; }

  GetMFCVersionFn* mfc;
};

TEST(SetupcondLibrary, ExportsItsEntryPointsAndTheClassLibraryVersion) {
  // The set must match exactly, so an extra export fails as surely as a missing one. The last name
  // is a mangled C++ name for a function without arguments; C linkage or a new parameter would
  // change it.
  EXPECT_EQ(
      testconduit::DefinedNames(SETUPCOND_PATH),
      (std::set<std::string>{"CfgConduit", "ConfigureConduit", "GetConduitInfo", "GetConduitName",
                             "GetConduitVersion", "OpenConduit", "_Z13GetMFCVersionv"}));
  EXPECT_TRUE(
      platform::FileExists(platform::JoinPath(platform::DirName(SETUPCOND_PATH), "SETUPLANG.so")));
  Plugin plugin;
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  EXPECT_EQ(plugin.mfc(), 0x500u);
  EXPECT_EQ(plugin.version(), 0x101u);
  char name[80] = {};
  EXPECT_EQ(plugin.name(name, sizeof name), 0);
  EXPECT_STREQ(name, "Install");
  // "Install" needs 8 characters with its end mark, so a buffer of 7 is one short and the call is
  // refused.
  EXPECT_EQ(plugin.name(name, 7), -1);
}

TEST(SetupcondLibrary, InformationCodes) {
  Plugin plugin;
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  testconduit::ExpectInformationCodes(plugin, "Install", 4u);
}

class SetupcondConfig : public testconduit::ScriptedPluginTest<Plugin> {
 protected:
  // The index counts dialogs across the whole test, not per script: 0 is the first one shown and 2
  // the third. A control that was not found counts as unchecked.
  bool InstallShownChecked(size_t index) const {
    const platform::ui::Control* box = Shown(index, IDC_INSTALL_FILES);
    return box != nullptr && box->checked;
  }
};

TEST_F(SetupcondConfig, ConfigureWritesSixOrThreeAndTheDefaultFlag) {
  ConduitActionRecord record{};
  record.syncType = SYNC_DESKTOP_OVERWRITES;  // 3: shown as install
  record.choiceFlag = 1;
  // OK alone keeps the choice shown. The flag goes from 1 to 2 because the default box was not
  // pressed.
  user.SetScript({Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, 3);
  EXPECT_EQ(record.choiceFlag, 2);
  EXPECT_TRUE(InstallShownChecked(0));

  // The other outcome: do nothing gives 6, and the pressed default box gives flag 1.
  user.SetScript({Answer::Press(IDC_INSTALL_DO_NOTHING), Answer::Press(IDC_INSTALL_SET_AS_DEFAULT),
                  Answer::Press(IDOK)});
  EXPECT_EQ(plugin.configure(&record), 0);
  EXPECT_EQ(record.syncType, 6);
  EXPECT_EQ(record.choiceFlag, 1);

  // Starting from 1 makes the clearing visible. After a cancel the sync type stays 6 although
  // install was pressed, but the flag does not come back.
  record.choiceFlag = 1;
  user.SetScript({Answer::Press(IDC_INSTALL_FILES), Answer::Press(IDCANCEL)});
  EXPECT_EQ(plugin.configure(&record), -1);
  EXPECT_EQ(record.syncType, 6);
  EXPECT_EQ(record.choiceFlag, 0);       // cleared before the dialog
  EXPECT_FALSE(InstallShownChecked(2));  // 6 is shown as do nothing
  EXPECT_EQ(plugin.configure(nullptr), -1);
}

TEST_F(SetupcondConfig, CfgConduitChecksThenAsks) {
  // The size is given twice, in the request and through the pointer, and both say 352 here.
  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  request.currentType = SYNC_DO_NOTHING;
  request.chosenType = SYNC_DO_NOTHING;
  request.choiceFlag = 2;
  uint32_t size = 352;
  user.SetScript({Answer::Press(IDC_INSTALL_FILES), Answer::Press(IDOK)});
  EXPECT_EQ(plugin.cfg(0, &request, &size), 0);
  EXPECT_EQ(request.chosenType, 3);
  EXPECT_EQ(request.choiceFlag, 2);
  EXPECT_FALSE(InstallShownChecked(0));

  request.currentType = SYNC_DESKTOP_OVERWRITES;
  user.SetScript({Answer::Press(IDC_INSTALL_SET_AS_DEFAULT), Answer::Press(IDOK)});
  EXPECT_EQ(plugin.cfg(0, &request, &size), 0);
  EXPECT_EQ(request.chosenType, 3);
  EXPECT_EQ(request.choiceFlag, 1);

  // Escape ends the dialog like a cancel, with -1.
  user.SetScript({Answer::Escape()});
  EXPECT_EQ(plugin.cfg(0, &request, &size), -1);

  // The three scripts above showed one dialog each, so the count must still be 3 after the refused
  // calls.
  testconduit::ExpectRefusedCfgCalls(plugin, request);
  EXPECT_EQ(user.record().size(), 3u);  // no dialog for a refused call
}

class SetupcondRun : public installtest::InstallTest {
 protected:
  void SetUp() override {
    installtest::InstallTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the body may call the plug-in
    // without checking again.
    ASSERT_TRUE(plugin.loaded()) << dlerror();
  }
  Plugin plugin;
};

TEST_F(SetupcondRun, OpenConduitInstallsAWaitingFile) {
  // A null callback is refused with -1 before the file is put in place.
  EXPECT_EQ(plugin.open(nullptr, &info), -1);
  installfiles::FileSpec spec;
  spec.records = {{0, 1, 0x10, {'a', 'b'}}, {0, 2, 0x11, {'c'}}};
  const std::string path = Put("My Data.vdb", spec);
  EXPECT_EQ(plugin.open(&Notice, &info), 0) << LogText();
  handheld::Database* db = model.FindDatabase("My Data", 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->records.size(), 2u);
  // The waiting file is used up by the install, and the log names it by its full path.
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Logged("   - Installed file: " + path)) << LogText();
}

}  // namespace
