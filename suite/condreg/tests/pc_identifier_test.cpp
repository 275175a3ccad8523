/*
 * Checks storing, reading and clearing the PC identifier, a single number under the Core key.
 * 0xFFFFFFFF stands for having none: reading gives it back with a not-found result, and setting it
 * removes the stored value. Zero is not accepted as an identifier either, whether passed in or
 * found in the store.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

const std::string kCore = "Software\\Quorvane\\Ostra Desktop\\Core";

platform::SettingsStore Reread() {
  return platform::SettingsStore(platform::JoinPath(platform::ConfigDir(), "settings.ini"));
}

TEST(PcIdentifier, NoneUntilSetThenTheStoredValueForEveryReader) {
  testsupport::TempHome home;
  uint32_t id = 5;
  // Unlike the conduit number queries, this one overwrites the caller's variable when nothing is
  // found.
  EXPECT_EQ(GetPcIdentifier(&id), CONDREG_NOT_FOUND);
  EXPECT_EQ(id, 0xFFFFFFFFu);

  // Runs from 1 to 0xFFFFFFFE, the lowest and highest identifiers left once 0 and 0xFFFFFFFF are
  // excluded.
  for (uint32_t value : {1u, 0x7FFFu, 0x12345678u, 0xFFFFFFFEu}) {
    ASSERT_EQ(SetPcIdentifier(value), CONDREG_OK);
    EXPECT_EQ(GetPcIdentifier(&id), CONDREG_OK);
    EXPECT_EQ(id, value);
    EXPECT_EQ(Reread().GetNumber(kCore, "PcIdentifier"), value);
  }
}

TEST(PcIdentifier, MinusOneForgetsItAndZeroIsRefused) {
  testsupport::TempHome home;
  uint32_t id = 0;
  EXPECT_EQ(SetPcIdentifier(0xFFFFFFFFu), CONDREG_OK);  // nothing stored: still fine
  ASSERT_EQ(SetPcIdentifier(42), CONDREG_OK);
  // A refused zero must not disturb the stored 42.
  EXPECT_EQ(SetPcIdentifier(0), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(GetPcIdentifier(&id), CONDREG_OK);
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(SetPcIdentifier(0xFFFFFFFFu), CONDREG_OK);
  EXPECT_EQ(GetPcIdentifier(&id), CONDREG_NOT_FOUND);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_FALSE(Reread().GetNumber(kCore, "PcIdentifier").has_value());
  EXPECT_EQ(GetPcIdentifier(nullptr), CONDREG_BAD_ARGUMENT);
}

TEST(PcIdentifier, AStoredZeroOrMinusOneIsNoIdentifier) {
  testsupport::TempHome home;
  for (uint32_t stored : {0u, 0xFFFFFFFFu}) {
    // Goes past SetPcIdentifier, which would refuse the zero and treat the other as a request to
    // clear.
    ASSERT_TRUE(platform::SettingsStore::ForCurrentUser().SetNumber(kCore, "PcIdentifier", stored));
    uint32_t id = 9;
    EXPECT_EQ(GetPcIdentifier(&id), CONDREG_NOT_FOUND) << stored;
    EXPECT_EQ(id, 0xFFFFFFFFu);
  }
}

TEST(PcIdentifier, AnIdentifierThatCannotBeStoredIsAFailure) {
  testsupport::TempHome home;
  // A file in place of the config folder keeps the settings from being written.
  ASSERT_TRUE(platform::WriteFileAtomic(home.path() + "/config", "not a folder"));
  EXPECT_EQ(SetPcIdentifier(7), CONDREG_STORE_FAILED);
}

}  // namespace
