// Changing a conduit's action through its own dialog.
#include <cstring>
#include <fstream>
#include <iterator>

#include "conduits_test_support.h"
#include "tests/support/temp_home.h"

namespace conduitstest {
namespace {

constexpr uint32_t kCreator = FourCharCode('t', 'e', 's', 't');

class ConfigTest : public ConduitTest {
 protected:
  // The default type is set before validation because ValidateConduitEntry asks the library for it
  // while it is loaded.
  std::unique_ptr<CConduitDLL> Validated(const std::string& file, int32_t defaultType = 0) {
    env.Set("TCOND_DEFAULT", std::to_string(defaultType));
    auto entry = MakeEntry(list, file, kCreator);
    EXPECT_EQ(list.ValidateConduitEntry(*entry), 0);
    return entry;
  }
  std::vector<uint8_t> Dumped() const {
    std::ifstream in(dump, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Writes the lowest byte first: 352 is 0x160 and becomes 60 01 00 00.
  static void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  }

  testsupport::TempHome home;
  // Members are initialized in the order of declaration, so home must stay above dump, which uses
  // its path.
  std::string dump = home.path() + "/request.bin";
};

TEST_F(ConfigTest, AsksTheConduitWithItsRequestRecord) {
  env.Set("TCOND_DUMP", dump);
  env.Set("TCOND_CHOSEN", "6");
  auto entry = Validated("normcond.so");
  CUser ann("Ann Smith", 0x12C);
  // The two preferences differ so that the dumped request shows which of them went into which
  // field.
  ann.SetPermanentPreference(kCreator, ACTION_HANDHELD_OVERWRITES);
  ann.SetTemporaryPreference(kCreator, ACTION_DESKTOP_OVERWRITES);
  ConduitActionRecord record{};
  std::strcpy(record.userFolder, "/core/SmithA");
  // A value the call would not return by chance, so the check for 0 proves that result was
  // written.
  int32_t result = 99;
  ASSERT_EQ(entry->ConfigureEntry(&ann, &record, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(record.syncType, SYNC_DO_NOTHING);
  EXPECT_EQ(record.choiceFlag, kChoicePermanent);
  EXPECT_FALSE(entry->isLoaded());

  // The request is compared byte for byte, so bytes not set below must be zero, including the rest
  // of both text fields.
  std::vector<uint8_t> expected(352, 0);
  Put32(expected, 0, 1);
  Put32(expected, 4, 352);
  Put32(expected, 8, 0x74657374);  // "test"
  Put32(expected, 12, 0x12C);
  std::memcpy(&expected[16], "Ann Smith", 9);
  std::memcpy(&expected[80], "/core/SmithA", 12);
  Put32(expected, 336, 2);  // handheld overwrites
  Put32(expected, 340, 3);  // desktop overwrites, for this session
  Put32(expected, 344, 3);
  Put32(expected, 348, 2);
  EXPECT_EQ(Dumped(), expected);
}

TEST_F(ConfigTest, WithoutPreferencesTheDefaultIsShown) {
  struct Case {
    int32_t defaultType, shown;
  };
  // Fast and slow defaults (0 and 1) both show as 0, while 5 shows as 2, 4 as 3, and 6 stays 6.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{5, 2}, Case{4, 3}, Case{6, 6}}) {
    env.Set("TCOND_DUMP", dump);
    auto entry = Validated("normcond.so", c.defaultType);
    // The name field runs from offset 16 to 80, so 64 characters leave no room for a terminator.
    CUser ann(std::string(64, 'a'), 300);  // too long a name: left empty
    ConduitActionRecord record{};
    // The fixture has unset TCOND_CHOSEN, so the test conduit reports a cancelled dialog; the
    // request has been dumped by then all the same.
    EXPECT_EQ(entry->ConfigureEntry(&ann, &record, nullptr), 1) << "cancelled";
    const std::vector<uint8_t> got = Dumped();
    ASSERT_EQ(got.size(), 352u);
    EXPECT_EQ(got[16], 0);
    EXPECT_EQ(got[336], c.shown) << c.defaultType;
    EXPECT_EQ(got[340], c.shown) << c.defaultType;
  }
}

TEST_F(ConfigTest, WithoutCfgConduitTheActionRecordIsGiven) {
  auto entry = Validated("nocfgcond.so");
  ConduitActionRecord record{};
  // With no choice in the environment the call counts as cancelled. The account may be null here.
  EXPECT_EQ(entry->ConfigureEntry(nullptr, &record, nullptr), kConfigCancelled);
  env.Set("TCOND_CHOSEN", "3");
  EXPECT_EQ(entry->ConfigureEntry(nullptr, &record, nullptr), 0);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  // A choice made this way holds for the next session, while the request record's dialog above
  // gave a permanent one.
  EXPECT_EQ(record.choiceFlag, kChoiceNextSession);
}

TEST_F(ConfigTest, AnOlderConduitIsConfiguredThroughTheAdapter) {
  auto entry = Validated("oldcond.so");
  ASSERT_EQ(entry->QueryMfcVersion(), CConduitDLL::kOlderInterface);
  ConduitActionRecord record{};
  // The entry itself validates; only configuring it fails, because the current plug-in folder has
  // no adapter.
  EXPECT_EQ(entry->ConfigureEntry(nullptr, &record, nullptr), 1) << "no adapter";
  EXPECT_EQ(entry->fileName(), "oldcond.so");
  env.Set("TANDRY_PLUGIN_DIR", TEST_PLUGIN41_DIR);
  int32_t result = 99;
  EXPECT_EQ(entry->ConfigureEntry(nullptr, &record, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(record.syncType, SYNC_DESKTOP_OVERWRITES);
  // Going through the adapter must not leave its file name in the entry, or a later load would
  // open the wrong library.
  EXPECT_EQ(entry->fileName(), "oldcond.so");
  EXPECT_FALSE(entry->isLoaded());
}

TEST_F(ConfigTest, ALibraryThatDoesNotLoadIsNotConfigured) {
  auto entry = MakeEntry(list, "missing.so");
  ConduitActionRecord record{};
  // This entry was never validated, so ConfigureEntry itself meets the failed load and answers 1.
  EXPECT_EQ(entry->ConfigureEntry(nullptr, &record, nullptr), 1);
}

TEST_F(ConfigTest, ActionTexts) {
  CConduitDLL sync(&list, 0);
  CInstallConduitDLL install(&list, 0);
  CBackupConduitDLL backup(&list, 0);
  const char* expected[] = {"Synchronize the files",
                            "Desktop overwrites handheld",
                            "Handheld overwrites Desktop",
                            "Do Nothing",
                            "Unknown",
                            "Unknown"};
  // 4 and -1 lie just outside the known actions and must give the text for unknown ones, not a
  // failure.
  const int32_t actions[] = {0, 1, 2, 3, 4, -1};
  for (int i = 0; i < 6; ++i) {
    std::string text;
    EXPECT_TRUE(sync.GetActionText(actions[i], text));
    EXPECT_EQ(text, expected[i]);
    EXPECT_TRUE(backup.GetActionText(actions[i], text));
    EXPECT_EQ(text, expected[i]);
    EXPECT_TRUE(install.GetActionText(actions[i], text));
    EXPECT_EQ(text, actions[i] == 1 ? "Enabled" : expected[i]);
  }
}

}  // namespace
}  // namespace conduitstest
