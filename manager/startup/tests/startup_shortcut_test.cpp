/*
 * Runs the autostart functions against a temporary home and looks at the real files they leave.
 * Each test stores a TandryPath first where it needs one, then checks the entry's text, its
 * presence or its absence. Two tests put a plain file where a folder is needed, to force write
 * failures.
 */
#include "manager/startup/startup_shortcut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace startup {
namespace {

namespace fs = std::filesystem;

// Written out in full, not taken from CoreKey and ManagerKey, so a changed section name makes the
// tests fail.
const std::string kCore = "Software\\Quorvane\\Ostra Desktop\\Core";
const std::string kManager = "Software\\Quorvane\\Ostra Desktop\\Tandry Manager";

platform::SettingsStore& Store() {
  return platform::SettingsStore::ForCurrentUser();
}

// A file that cannot be opened reads as empty.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StartupShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    entry_ = home_.path() + "/autostart/Tandry Manager.desktop";
    // The blank and the '$' make sure that the path needs both quoting and escaping.
    program_ = home_.path() + "/My Programs/tandry $1";
    fs::create_directories(home_.path() + "/My Programs");
    // The target has to exist, or CreateStartupShortcut refuses it. The temporary stream closes
    // the file at the end of the statement.
    std::ofstream(program_) << "#!/bin/sh\n";
  }
  // symlink_status does not follow links, so even a dangling link would count as an entry.
  bool EntryExists() const { return fs::exists(fs::symlink_status(entry_)); }
  testsupport::TempHome home_;
  std::string entry_;
  std::string program_;
};

TEST_F(StartupShortcut, EntryRunsTheManagerPathUnchanged) {
  EXPECT_EQ(StartupShortcutPath(), entry_);
  ASSERT_TRUE(Store().SetText(kCore, "TandryPath", program_));
  ASSERT_TRUE(CreateStartupShortcut());
  // The '$' takes one backslash from quoting, doubled by the value's escaping; the C++ literal
  // doubles both once more.
  EXPECT_EQ(ReadWhole(entry_), "[Desktop Entry]\nType=Application\nName=Tandry Manager\nExec=\"" +
                                   home_.path() + "/My Programs/tandry \\\\$1\"\n");
  struct stat st {};
  ASSERT_EQ(stat(entry_.c_str(), &st), 0);
  // Readable and writable by the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A stored path may use '\\'; an old entry is replaced whole.
  std::string other = home_.path() + "/tandry";
  std::ofstream(other) << "";
  std::string backslashed = other;
  // Turns every '/' into a backslash; GetTandryPath has to turn them back, or the file would not
  // be found.
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  ASSERT_TRUE(Store().SetText(kCore, "TandryPath", backslashed));
  ASSERT_TRUE(CreateStartupShortcut());
  EXPECT_EQ(ReadWhole(entry_),
            "[Desktop Entry]\nType=Application\nName=Tandry Manager\nExec=\"" + other + "\"\n");
  // Just the entry itself: the atomic write may leave no temporary file behind in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.path() + "/autostart"), {}), 1);
}

TEST_F(StartupShortcut, NoEntryWithoutAnExistingTarget) {
  // In turn: an empty path, a path to nothing, a folder instead of a file, and a relative name.
  for (const std::string& target : {std::string(), home_.path() + "/missing",
                                    home_.path() + "/My Programs", std::string("tandry")}) {
    ASSERT_TRUE(Store().SetText(kCore, "TandryPath", target));
    EXPECT_FALSE(CreateStartupShortcut()) << target;
    EXPECT_FALSE(EntryExists()) << target;
  }
}

TEST_F(StartupShortcut, AnEntryThatCannotBeWrittenIsAFailure) {
  ASSERT_TRUE(Store().SetText(kCore, "TandryPath", program_));
  // A plain file takes the folder's name, so the entry's folder cannot be made.
  ASSERT_TRUE(platform::WriteFileAtomic(home_.path() + "/autostart", "in the folder's way"));
  EXPECT_FALSE(CreateStartupShortcut());
  // The obstacle must survive; a failed attempt may not replace it.
  EXPECT_EQ(ReadWhole(home_.path() + "/autostart"), "in the folder's way");
}

TEST_F(StartupShortcut, RemoveDeletesTheEntry) {
  // Nothing to delete counts as success.
  EXPECT_TRUE(RemoveStartupShortcut());  // none yet
  ASSERT_TRUE(Store().SetText(kCore, "TandryPath", program_));
  ASSERT_TRUE(CreateStartupShortcut());
  EXPECT_TRUE(RemoveStartupShortcut());
  EXPECT_FALSE(EntryExists());
  // Removal concerns the entry alone, not the program it starts.
  EXPECT_TRUE(fs::exists(program_));
}

TEST_F(StartupShortcut, SetActivityKeepsTheEntryInStep) {
  ASSERT_TRUE(Store().SetText(kCore, "TandryPath", program_));
  struct Case {
    std::optional<uint32_t> stored;  // null: absent, which reads as 0
    int32_t value;
    bool entryBefore;
    bool entryAfter;
  };
  for (const Case& c : {
           // Each case gives the stored value, the new value, and whether an entry exists before
           // and after. The case 0 to 0 without an entry shows that an unchanged value returns
           // early: the missing entry is not created.
           Case{2, 0, false, true},  // to 0 creates it
           Case{1, 0, false, true},
           Case{std::nullopt, 1, true, false},  // from 0 removes it
           Case{0, 2, true, false},
           Case{1, 2, true, true},  // neither: the setting only
           Case{2, 1, false, false},
           Case{0, 0, false, false},  // no change: nothing happens
           Case{1, 1, true, true},
       }) {
    SCOPED_TRACE(testing::Message() << (c.stored ? int(*c.stored) : -1) << " -> " << c.value);
    if (c.stored) {
      ASSERT_TRUE(Store().SetNumber(kManager, "Activity", *c.stored));
    } else {
      // The absent value must behave like a stored 0, so setting it to 1 has to remove the entry.
      Store().DeleteValue(kManager, "Activity");
    }
    // Clears what the previous case left, so that entryBefore alone decides the starting state.
    RemoveStartupShortcut();
    if (c.entryBefore) {
      ASSERT_TRUE(platform::MakeDirs(home_.path() + "/autostart"));
      // Text that CreateStartupShortcut would never write, used as a marker.
      std::ofstream(entry_) << "mine";
    }
    EXPECT_TRUE(SetActivity(c.value));
    EXPECT_EQ(GetActivity(), c.value);
    EXPECT_EQ(EntryExists(), c.entryAfter);
    if (c.entryBefore && c.entryAfter) {
      // The marker is still there, so the entry was left alone and not written again with the same
      // presence.
      EXPECT_EQ(ReadWhole(entry_), "mine");
    }
  }
}

TEST_F(StartupShortcut, SetActivityThatCannotBeStoredChangesNothing) {
  ASSERT_TRUE(Store().SetText(kCore, "TandryPath", program_));
  // From 2 to 0 is the change that would create the entry, and the target exists, so only the
  // failed write can prevent it.
  ASSERT_TRUE(Store().SetNumber(kManager, "Activity", 2));
  fs::rename(home_.path() + "/config", home_.path() + "/config.saved");
  // With a plain file in place of the settings folder, the new value cannot be saved.
  ASSERT_TRUE(platform::WriteFileAtomic(home_.path() + "/config", "in the folder's way"));
  EXPECT_FALSE(SetActivity(0));
  EXPECT_FALSE(EntryExists());
  // 2 is neither the refused value nor the default, both of which are 0, so losing the old setting
  // would show.
  EXPECT_EQ(GetActivity(), 2);
}

}  // namespace
}  // namespace startup
