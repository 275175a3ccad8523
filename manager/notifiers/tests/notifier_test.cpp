// One notifier library and the list the settings name.
#include "manager/notifiers/notifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manager/common/registry_reader.h"
#include "manager/notifiers/notifier_list.h"
#include "manager/notifiers/tests/notifier_test_support.h"
#include "manager/startup/manager_settings.h"
#include "platform/settings/settings_store.h"

namespace notifiertest {
namespace {

using notifiers::CNotifier;
using notifiers::CNotifierList;
using Calls = std::vector<std::string>;

class NotifierTest : public ::testing::Test {
 protected:
  // Declared before env_, which puts its record file in this folder; members are destroyed in
  // reverse, so the folder outlasts env_.
  testsupport::TempHome home_;
  NotifierEnvironment env_{home_};
};

TEST_F(NotifierTest, OnlyFilesOfThePluginFolderAreTaken) {
  struct Case {
    std::string path;
    std::string file;  // "" refused
  };
  const std::string a = Plugin("testnotify_a.so");
  // A bare name and the full path lead to the same file. The backslash case is refused because
  // separators are normalised first, leaving the folder "sub". The entries with "/../" and "/./"
  // before the file name do reach the plug-in folder, but the folder is compared as text and
  // differs.
  const std::vector<Case> cases = {
      {"testnotify_a.so", a},
      {a, a},
      {kPlugins + "/", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"../testnotify_a.so", ""},
      {"sub/testnotify_a.so", ""},
      {"sub\\testnotify_a.so", ""},
      {"/tmp/testnotify_a.so", ""},
      {kPlugins + "/sub/testnotify_a.so", ""},
      {kPlugins + "/../" + platform::BaseName(kPlugins) + "/testnotify_a.so", ""},
      {kPlugins + "/./testnotify_a.so", ""},
      {kPlugins + "/..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A refusal becomes "" here; an accepted file always has a name, so the two cannot be
    // confused.
    EXPECT_EQ(CNotifier::PluginFile(c.path).value_or(""), c.file);
  }
}

TEST_F(NotifierTest, LoadsNotifiesAndFrees) {
  // No refusal callback is given; LoadNotifier tests for one before calling it.
  CNotifier notifier(0, "testnotify_a.so");
  EXPECT_STREQ(notifier.GetRuntimeClass(), "CNotifier");
  EXPECT_EQ(notifier.Notify(0, 0), 0);  // not loaded yet
  EXPECT_EQ(notifier.FreeNotifier(), 0);
  ASSERT_TRUE(notifier.LoadNotifier());
  EXPECT_FALSE(notifier.LoadNotifier());  // already loaded
  EXPECT_TRUE(IsLoaded(Plugin("testnotify_a.so")));
  env_.Answers("A", "10");
  EXPECT_EQ(notifier.Notify(0, 0), 1);
  EXPECT_EQ(notifier.Notify(1, 0x1234), 0);
  // Notify is called four times in this test, but only the two calls made while the library was
  // loaded reach it.
  EXPECT_EQ(env_.Calls(), (Calls{"A 0 0 1", "A 1 4660 2"}));
  EXPECT_NE(notifier.FreeNotifier(), 0);
  EXPECT_FALSE(IsLoaded(Plugin("testnotify_a.so")));
  EXPECT_EQ(notifier.Notify(0, 0), 0);
  EXPECT_EQ(env_.Calls().size(), 2u);
}

TEST_F(NotifierTest, AFreedLibraryStartsAfreshWhenLoadedAgain) {
  CNotifier notifier(0, Plugin("testnotify_b.so"));
  ASSERT_TRUE(notifier.LoadNotifier());
  notifier.Notify(0, 0);
  notifier.Notify(0, 0);
  ASSERT_NE(notifier.FreeNotifier(), 0);
  ASSERT_TRUE(notifier.LoadNotifier());
  notifier.Notify(0, 0);
  // The counter is a variable of the library, so its return to 1 shows that freeing really
  // unloaded the library and did not just drop the handle.
  EXPECT_EQ(env_.Calls(), (Calls{"B 0 0 1", "B 0 0 2", "B 0 0 1"}));
}

TEST_F(NotifierTest, TheDestructorFrees) {
  {
    CNotifier notifier(0, "testnotify_c.so");
    ASSERT_TRUE(notifier.LoadNotifier());
    ASSERT_TRUE(IsLoaded(Plugin("testnotify_c.so")));
  }
  EXPECT_FALSE(IsLoaded(Plugin("testnotify_c.so")));
}

TEST_F(NotifierTest, AMissingLibraryOrOneWithoutTheEntryPointRefuses) {
  CNotifier missing(0, "testnotify_missing.so");
  EXPECT_FALSE(missing.LoadNotifier());
  EXPECT_FALSE(missing.loaded());
  EXPECT_EQ(missing.Notify(0, 0), 0);

  CNotifier noEntry(1, "testnotify_none.so");
  // Loading does not look for TD_Notify; the lookup happens in Notify. A loaded notifier can
  // therefore still answer 0 to everything.
  EXPECT_TRUE(noEntry.LoadNotifier());
  EXPECT_EQ(noEntry.Notify(0, 0), 0);

  CNotifier empty(2, "");
  EXPECT_FALSE(empty.LoadNotifier());
  EXPECT_EQ(empty.Notify(0, 0), 0);
}

TEST_F(NotifierTest, ALibraryOutsideThePluginFolderIsNeverLoaded) {
  // A working notifier, but in another folder.
  const std::string elsewhere = home_.path() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  const std::string copy = elsewhere + "/testnotify_a.so";
  // The copy is a working library, so a failure to load it can come only from the folder check.
  std::filesystem::copy_file(Plugin("testnotify_a.so"), copy);
  // The plug-in folder reached through a detour, and a bare name climbing out.
  std::filesystem::create_directories(elsewhere + "/plugins");
  // Resolves to the copy, although the text passes through a folder called "plugins".
  const std::string detour = elsewhere + "/plugins/../testnotify_a.so";
  // Gives "../elsewhere/testnotify_a.so", a relative path that leaves whatever folder it is joined
  // to.
  const std::string climbing =
      "../" + std::filesystem::path(elsewhere).filename().string() + "/testnotify_a.so";
  for (const std::string& path :
       {copy, detour, climbing, std::string("elsewhere/testnotify_a.so")}) {
    SCOPED_TRACE(path);
    std::vector<std::string> refused;
    // The callback keeps a reference to refused, which is declared first and so outlives the
    // notifier.
    CNotifier notifier(0, path, [&refused](const std::string& p) { refused.push_back(p); });
    EXPECT_FALSE(notifier.LoadNotifier());
    // The callback gets the path as it was configured, before separators are normalised, and once
    // for the one attempt.
    EXPECT_EQ(refused, std::vector<std::string>{path});
    EXPECT_EQ(notifier.Notify(0, 0), 0);
    EXPECT_FALSE(IsLoaded(copy));
  }
  EXPECT_TRUE(env_.Calls().empty());
}

TEST_F(NotifierTest, TheListTakesTextValuesNamedNotifierInTheStoresOrder) {
  platform::SettingsStore& store = platform::SettingsStore::ForCurrentUser();
  const std::string key = startup::ManagerKey();
  ASSERT_TRUE(store.SetText(key, "MyNotifier2", "testnotify_b.so"));
  ASSERT_TRUE(store.SetText(key, "mynotifier", "testnotify_c.so"));  // lower case: not one
  ASSERT_TRUE(store.SetNumber(key, "NotifierCount", 3));             // not a text
  ASSERT_TRUE(store.SetText(key, "Other", "testnotify_c.so"));
  ASSERT_TRUE(store.SetText(key, "Notifier", "testnotify_a.so"));
  ASSERT_TRUE(store.SetText(key, "OtherNOTIFIER", "testnotify_c.so"));
  ASSERT_TRUE(store.SetText(key, "Notifiers Too", ""));

  CNotifierList list;
  list.Load();
  // Three of the seven values pass: "MyNotifier2", "Notifier" and "Notifiers Too". "OtherNOTIFIER"
  // fails because the search is case-sensitive, and "NotifierCount" because the reader gives text
  // values only.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path(), "testnotify_b.so");
  EXPECT_EQ(list[1].path(), "testnotify_a.so");
  EXPECT_EQ(list[2].path(), "");
  // Indexes count list entries, not settings: "Notifier" is the fifth value stored but has index
  // 1.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].index(), static_cast<int>(i));

  // Loaded again, it is the same list, not a longer one.
  tandry::CRegistryReader reader(tandry::HKEY_CURRENT_USER, store);
  // Load clears the list before reading, so a second pass over the same store does not add to the
  // first.
  list.Load(reader);
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(NotifierTest, TheListFreesWhatItLoaded) {
  platform::SettingsStore& store = platform::SettingsStore::ForCurrentUser();
  ASSERT_TRUE(store.SetText(startup::ManagerKey(), "ANotifier", "testnotify_a.so"));
  ASSERT_TRUE(store.SetText(startup::ManagerKey(), "BNotifier", "testnotify_b.so"));
  {
    CNotifierList list;
    list.Load();
    ASSERT_EQ(list.size(), 2u);
    ASSERT_TRUE(list[0].LoadNotifier());
    ASSERT_TRUE(list[1].LoadNotifier());
    list.FreeAll();
    EXPECT_FALSE(IsLoaded(Plugin("testnotify_a.so")));
    EXPECT_FALSE(IsLoaded(Plugin("testnotify_b.so")));
    // FreeAll keeps the entries, so one can be loaded again. This leaves a library for the list's
    // destructor to free at the end of the block.
    ASSERT_TRUE(list[0].LoadNotifier());
  }
  EXPECT_FALSE(IsLoaded(Plugin("testnotify_a.so")));
}

}  // namespace
}  // namespace notifiertest
