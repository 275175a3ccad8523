// Loading and freeing a conduit's library, the answers kept with the entry,
// and runs, including the older interface's adapter.
#include <cstring>

#include "conduits_test_support.h"
#include "platform/msgloop/message_loop.h"

namespace conduitstest {
namespace {

class ModuleTest : public ConduitTest {};

// A path is refused even when it leads to the right file, since only a bare file name inside the
// plug-in folder may be loaded. A refused load leaves the entry as unloaded as it was.
TEST_F(ModuleTest, LoadsOnlyPlainNamesFromThePluginFolder) {
  struct Case {
    std::string file;
    bool loads;
  };
  const Case cases[] = {
      {"normcond.so", true},
      {"", false},
      {"missing.so", false},
      {std::string(TEST_PLUGIN_DIR) + "/normcond.so", false},  // a path, even the right one
      {"../plugins/normcond.so", false},
  };
  for (const Case& c : cases) {
    auto entry = MakeEntry(list, c.file);
    EXPECT_EQ(entry->LoadModule(), c.loads) << c.file;
    EXPECT_EQ(entry->isLoaded(), c.loads) << c.file;
    // Unloading answers true whether or not a library was there, so a caller may unload after a
    // failed load.
    EXPECT_TRUE(entry->UnloadModule());
    EXPECT_FALSE(entry->isLoaded());
  }
}

TEST_F(ModuleTest, AnUnloadedLibraryKeepsNoStaticState) {
  env.Set("TCOND_RESULT", "count");
  auto entry = MakeEntry(list, "normcond.so");
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(entry->LoadModule());
    ConduitRunInfo run{};
    // The plug-in counts its runs in a static variable and "count" makes it return that number. A
    // library that stayed mapped would answer 1, 2, 3; a real unload starts it at zero again, so
    // each cycle gives 1.
    EXPECT_EQ(entry->RunOpenConduit(RecordNotice, &run), 1) << "cycle " << cycle;
    entry->UnloadModule();
  }
}

TEST_F(ModuleTest, NothingTheLibraryLeftOnTheLoopRunsAfterItIsFreed) {
  platform::MessageLoop loop;
  auto entry = MakeEntry(list, "timercond.so");
  ASSERT_TRUE(entry->LoadModule());
  ConduitRunInfo run{};
  ASSERT_EQ(entry->RunOpenConduit(RecordNotice, &run), 0);
  // The timer works while the library is there.
  while (Notices().empty()) loop.RunOnce(50);
  EXPECT_EQ(Notices().front(), "tick");
  // The timer's callback is code inside the library, so unloading has to take the timer off the
  // loop as well. One that fired later would jump into memory that is gone.
  entry->UnloadModule();
  // Cleared after the unload, so that any notice seen below can only come from a timer that
  // survived it.
  Notices().clear();
  for (int i = 0; i < 5; ++i) loop.RunOnce(20);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(ModuleTest, VersionAndAnswersWithoutALibrary) {
  auto entry = MakeEntry(list, "normcond.so");
  EXPECT_EQ(entry->QueryVersion(), kNoConduitVersion);
  EXPECT_EQ(entry->QueryMfcVersion(), -1);
  EXPECT_EQ(entry->RunOpenConduit(RecordNotice, nullptr), kConduitUnknownError);
  EXPECT_EQ(entry->RunConfigureConduit(nullptr), kConfigCancelled);
  // Starts away from SYNC_FAST, so the check below proves that the call wrote the built-in
  // default.
  int32_t type = -5;
  EXPECT_TRUE(entry->GetDefaultSyncType(type));
  EXPECT_EQ(type, SYNC_FAST);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(ModuleTest, GivesTheConduitsVersionAsItStands) {
  for (const char* version : {"0x100", "0x101", "0x200", "0x201"}) {
    env.Set("TCOND_VERSION", version);
    auto entry = MakeEntry(list, "normcond.so");
    ASSERT_TRUE(entry->LoadModule());
    // Base 0 reads the 0x prefix just as the plug-in does, so both sides parse the same text. The
    // version comes back unchanged, neither rounded nor judged.
    EXPECT_EQ(entry->QueryVersion(), std::strtoul(version, nullptr, 0));
  }
}

TEST_F(ModuleTest, ReturnsEachResultOfTheRun) {
  for (int32_t result : {0, 1, -1, 0x10000005, 0x0001FFFF, 0x1000FFFF}) {
    env.Set("TCOND_RESULT", std::to_string(result));
    auto entry = MakeEntry(list, "normcond.so");
    ASSERT_TRUE(entry->LoadModule());
    ConduitRunInfo run{};
    EXPECT_EQ(entry->RunOpenConduit(RecordNotice, &run), result);
  }
  // The plug-in sends one notice for each run, so six results mean six runs, including those that
  // returned an error.
  EXPECT_EQ(Notices().size(), 6u);
}

TEST_F(ModuleTest, KeepsEachAnswerFromTheFirstTimeItIsAsked) {
  env.Set("TCOND_DEFAULT", "3");
  auto entry = MakeEntry(list, "normcond.so");
  ASSERT_TRUE(entry->LoadModule());
  // These first answers are stored in the entry. The later part of the test depends on all of them
  // having been asked before the unload.
  EXPECT_EQ(entry->QueryMfcVersion(), int32_t(kClassLibraryVersion));
  int32_t type = 0;
  entry->GetDefaultSyncType(type);
  EXPECT_EQ(type, SYNC_DESKTOP_OVERWRITES);
  int32_t action = 0;
  entry->SyncTypeToAction(action);
  EXPECT_EQ(action, ACTION_DESKTOP_OVERWRITES);
  // Without a user the request carries an empty user name, so the text ends right after "for ".
  EXPECT_EQ(entry->QueryDisplayName(nullptr), "Info Name for ");
  entry->UnloadModule();
  env.Set("TCOND_DEFAULT", "5");
  // From here the plug-in would answer 5 and fail the class library query. The entry still gives 3
  // and the first version, because it does not ask again after a reload.
  env.Set("TCOND_MFC_ERROR", "1");
  ASSERT_TRUE(entry->LoadModule());
  EXPECT_EQ(entry->QueryMfcVersion(), int32_t(kClassLibraryVersion));
  entry->GetDefaultSyncType(type);
  EXPECT_EQ(type, SYNC_DESKTOP_OVERWRITES);
  EXPECT_EQ(entry->QueryDisplayName(nullptr), "Info Name for ");
}

TEST_F(ModuleTest, DisplayNameFallsBackInOrder) {
  CUser ann("Ann Smith", 300);
  {
    auto entry = MakeEntry(list, "normcond.so");
    entry->SetTitle("Registered Title");
    // A title already set wins, and no library needs to be loaded for it.
    EXPECT_EQ(entry->QueryDisplayName(&ann), "Registered Title");
  }
  {
    auto entry = MakeEntry(list, "normcond.so");
    std::string name;
    EXPECT_TRUE(entry->LoadDisplayName(name, &ann));
    EXPECT_EQ(name, "Info Name for Ann Smith");
    // LoadDisplayName loads the library itself and frees it again before it returns. The name it
    // found stays behind as the entry's title.
    EXPECT_FALSE(entry->isLoaded());
    EXPECT_EQ(entry->title(), name);
  }
  {
    CUser longName(std::string(64, 'x'), 300);  // too long for the request: left out
    auto entry = MakeEntry(list, "normcond.so");
    std::string name;
    EXPECT_TRUE(entry->LoadDisplayName(name, &longName));
    EXPECT_EQ(name, "Info Name for ");
  }
  {
    env.Set("TCOND_LONG_NAME", "1");  // a name that does not end in its buffer is none
    auto entry = MakeEntry(list, "normcond.so");
    std::string name;
    EXPECT_TRUE(entry->LoadDisplayName(name, &ann));
    EXPECT_EQ(name, "Plain Name");
    env.Unset("TCOND_LONG_NAME");
  }
  {
    // With INFO_NAME failing, the next source is the plug-in's GetConduitName.
    env.Set("TCOND_NO_NAME", "1");
    auto entry = MakeEntry(list, "normcond.so");
    std::string name;
    EXPECT_TRUE(entry->LoadDisplayName(name, &ann));
    EXPECT_EQ(name, "Plain Name");
  }
  {
    auto entry = MakeEntry(list, "missing.so");
    std::string name = "stale";
    EXPECT_FALSE(entry->LoadDisplayName(name, &ann));
    // A failed load empties the caller's string, so an old name cannot be taken for this
    // conduit's.
    EXPECT_EQ(name, "");
  }
}

TEST_F(ModuleTest, AnOlderConduitWithoutTheAdapterRunsAsFailed) {
  for (const char* file : {"oldcond.so", "normcond.so"}) {
    // normcond.so counts as older once its INFO_MFC_VERSION query fails. The variable is set only
    // on the second pass, so oldcond.so is judged without it.
    if (std::string(file) == "normcond.so") env.Set("TCOND_MFC_ERROR", "1");
    auto entry = MakeEntry(list, file);
    ASSERT_TRUE(entry->LoadModule());
    EXPECT_EQ(entry->QueryMfcVersion(), CConduitDLL::kOlderInterface) << file;
    ConduitRunInfo run{};
    EXPECT_EQ(entry->RunOpenConduit(RecordNotice, &run), kConduitUnknownError) << file;
    // Looking for the adapter must not leave the entry naming another library.
    EXPECT_EQ(entry->fileName(), file);
    EXPECT_TRUE(Notices().empty()) << "the conduit itself is never run";
  }
}

TEST_F(ModuleTest, AnOlderConduitRunsThroughTheAdapter) {
  // This folder holds the adapter, which is the only difference from the test before.
  env.Set("TANDRY_PLUGIN_DIR", TEST_PLUGIN41_DIR);
  for (const char* file : {"oldcond.so", "normcond.so"}) {
    if (std::string(file) == "normcond.so") env.Set("TCOND_MFC_ERROR", "1");
    Notices().clear();
    auto entry = MakeEntry(list, file);
    ASSERT_TRUE(entry->LoadModule());
    ConduitRunInfo run{};
    // Only the adapter returns 41, and its notice repeats the conduit file name it was handed.
    // Together they show that it ran in place of the conduit and knew which one it stood for.
    EXPECT_EQ(entry->RunOpenConduit(RecordNotice, &run), 41) << file;
    EXPECT_EQ(Notices(), std::vector<std::string>{std::string("adapter runs ") + file});
    EXPECT_EQ(entry->fileName(), file);
    EXPECT_TRUE(entry->isLoaded()) << "the conduit is loaded again for its caller";
  }
}

TEST_F(ModuleTest, RemoteNamesByIndex) {
  auto entry = MakeEntry(list, "normcond.so");
  entry->AddRemoteDatabase("MemoDB");
  EXPECT_STREQ(entry->GetRemoteName(0), "MemoDB");
  // Index 1 is one past the single name. Out of range on either side gives null, not an error.
  EXPECT_EQ(entry->GetRemoteName(1), nullptr);
  EXPECT_EQ(entry->GetRemoteName(-1), nullptr);
}

}  // namespace
}  // namespace conduitstest
