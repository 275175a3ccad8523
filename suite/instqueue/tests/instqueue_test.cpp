/*
 * Checks that InstallQueueOnSwitch copies the registry's flag into the queue's key, and that it
 * reports a store it cannot write. Each test has its own TempHome. StoredSwitch reads settings.ini
 * through a separate store object, so the value is taken from the file and not from the store that
 * wrote it.
 */
#include "suite/instqueue/instqueue.h"

#include <gtest/gtest.h>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

const std::string kQueue = "Software\\Quorvane\\Ostra Desktop\\Install Queue";

std::optional<uint32_t> StoredSwitch() {
  platform::SettingsStore file(platform::JoinPath(platform::ConfigDir(), "settings.ini"));
  return file.GetNumber(kQueue, "Switch");
}

TEST(InstallQueue, OnSwitchFollowsTheRegistrysSwitch) {
  testsupport::TempHome home;
  EXPECT_EQ(InstallQueueOnSwitch(), INSTQUEUE_OK);  // no switch given yet
  EXPECT_EQ(StoredSwitch(), 0u);
  // The sequence stores a 0 over a 1 and a 1 over a 0, so a flag that sticks would show.
  for (int32_t flag : {1, 0, 1}) {
    ASSERT_EQ(ConduitRegistryOnSwitch(flag), CONDREG_OK);
    EXPECT_EQ(InstallQueueOnSwitch(), INSTQUEUE_OK);
    EXPECT_EQ(StoredSwitch(), static_cast<uint32_t>(flag));
  }
}

TEST(InstallQueue, OnSwitchThatCannotBeStoredIsAFailure) {
  testsupport::TempHome home;
  // A plain file where the config folder belongs makes the write fail.
  ASSERT_TRUE(platform::WriteFileAtomic(home.path() + "/config", "not a folder"));
  EXPECT_EQ(InstallQueueOnSwitch(), INSTQUEUE_STORE_FAILED);
}

}  // namespace
