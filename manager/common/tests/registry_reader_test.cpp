/*
 * Tests the registry reader against a settings store kept in a temporary home. Most tests fill the
 * store first and then read it back through a reader given that same store; the last one uses the
 * current user's store instead. Together they cover enumeration, the length limit, single queries,
 * and the opening and closing of keys.
 */
#include "manager/common/registry_reader.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace {

using namespace tandry;
using platform::SettingsStore;

const std::string kManagerKey = "Software\\Quorvane\\Ostra Desktop\\Tandry Manager";

class RegistryReaderTest : public ::testing::Test {
 protected:
  RegistryReaderTest() : store(platform::JoinPath(home.path(), "settings.ini")) {}

  // Every text value the enumeration gives, in order.
  std::vector<std::pair<std::string, std::string>> Enumerate(CRegistryReader& reader,
                                                             const std::string& key) {
    std::vector<std::pair<std::string, std::string>> seen;
    std::string name, data;
    // FirstStringValue restarts the reader's enumeration, so one reader can be used for several
    // keys in turn.
    for (bool more = reader.FirstStringValue(key, name, data); more;
         more = reader.NextStringValue(name, data)) {
      seen.emplace_back(name, data);
    }
    return seen;
  }

  // Must stay declared before store: members are built in this order, and the store's path is
  // taken from home.
  testsupport::TempHome home;
  SettingsStore store;
};

// Numbers are stored between and after the texts, so the reader has to step over one in mid-list
// and another at the end.
TEST_F(RegistryReaderTest, EnumerationGivesTheTextValuesAndPassesOverNumbers) {
  ASSERT_TRUE(store.SetText(kManagerKey, "MailNotifier", "/opt/vorn/mailnote.so"));
  ASSERT_TRUE(store.SetNumber(kManagerKey, "Local", 1));
  ASSERT_TRUE(store.SetText(kManagerKey, "TodoNotifier", "/opt/vorn/todonote.so"));
  ASSERT_TRUE(store.SetNumber(kManagerKey, "Modem", 0));
  CRegistryReader reader(HKEY_CURRENT_USER, store);
  EXPECT_EQ(reader.platformId(), 2);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"MailNotifier", "/opt/vorn/mailnote.so"}, {"TodoNotifier", "/opt/vorn/todonote.so"}};
  EXPECT_EQ(Enumerate(reader, kManagerKey), expected);
  // Enumerate has already run to the end. One more call must fail and leave the caller's strings
  // alone, which the marker text shows.
  std::string name = "kept", data = "kept";
  EXPECT_FALSE(reader.NextStringValue(name, data));  // over: stays over
  EXPECT_EQ(name, "kept");

  // Another key that holds only numbers, or none at all, gives nothing.
  ASSERT_TRUE(store.SetNumber("Software\\Numbers", "One", 1));
  EXPECT_TRUE(Enumerate(reader, "Software\\Numbers").empty());
  EXPECT_TRUE(Enumerate(reader, "Software\\Missing").empty());
  // An enumeration that failed to open its key leaves nothing to continue from.
  EXPECT_FALSE(reader.NextStringValue(name, data));
}

// Each case puts one value between "A" and "Z". With 259 characters, in the name or in the data,
// all three are listed; with 260 only "A" is, because the long value ends the list instead of
// being skipped.
TEST_F(RegistryReaderTest, ValueTooLongForTheBufferEndsTheEnumeration) {
  struct Case {
    std::string name;
    std::string data;
    bool listed;
  };
  const std::vector<Case> cases = {
      {std::string(259, 'n'), "data", true},
      {std::string(260, 'n'), "data", false},
      {"Name", std::string(259, 'd'), true},
      {"Name", std::string(260, 'd'), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name.size() << "/" << c.data.size());
    // A key for each case, Software\Long1 to Software\Long4, keeps the values of one case out of
    // the next one's list.
    const std::string key = "Software\\Long" + std::to_string(++n);
    ASSERT_TRUE(store.SetText(key, "A", "first"));
    ASSERT_TRUE(store.SetText(key, c.name, c.data));
    ASSERT_TRUE(store.SetText(key, "Z", "last"));
    CRegistryReader reader(HKEY_CURRENT_USER, store);
    std::vector<std::pair<std::string, std::string>> expected = {{"A", "first"}};
    // "Z" is expected only together with the middle value, as nothing after a value that is too
    // long is reached.
    if (c.listed) {
      expected.emplace_back(c.name, c.data);
      expected.emplace_back("Z", "last");
    }
    EXPECT_EQ(Enumerate(reader, key), expected);
  }
  // A number's name is read too: too long, it ends the enumeration as well.
  ASSERT_TRUE(store.SetText("Software\\LongNumber", "A", "first"));
  // The number itself would be passed over, so a missing "Z" can only be due to its 260-character
  // name.
  ASSERT_TRUE(store.SetNumber("Software\\LongNumber", std::string(260, 'n'), 1));
  ASSERT_TRUE(store.SetText("Software\\LongNumber", "Z", "last"));
  CRegistryReader reader(HKEY_CURRENT_USER, store);
  EXPECT_EQ(Enumerate(reader, "Software\\LongNumber"),
            (std::vector<std::pair<std::string, std::string>>{{"A", "first"}}));
}

// Covers a value that is found and each way of failing: too long, not a text, no such value and no
// such key.
TEST_F(RegistryReaderTest, QueryStringReadsOnlyTextsThatFit) {
  const std::string folders =
      "Software\\Microsoft\\WINDOWS\\CurrentVersion\\Explorer\\Shell Folders";
  ASSERT_TRUE(store.SetText(folders, "Startup", "/home/jane/.config/autostart"));
  ASSERT_TRUE(store.SetNumber(folders, "Count", 3));
  ASSERT_TRUE(store.SetText(folders, "Fits", std::string(259, 'x')));
  ASSERT_TRUE(store.SetText(folders, "TooLong", std::string(260, 'x')));
  ASSERT_TRUE(store.SetText(folders, "", "default"));
  CRegistryReader reader(HKEY_CURRENT_USER, store);
  struct Case {
    std::string key;
    std::string value;
    bool found;
    std::string text;
  };
  // The second case spells the key with forward slashes and in lower case, and the value name in
  // capitals, and must still find the same text. The empty name reads the key's default value.
  const std::vector<Case> cases = {
      {folders, "Startup", true, "/home/jane/.config/autostart"},
      {"software/microsoft/windows/currentversion/explorer/shell folders", "STARTUP", true,
       "/home/jane/.config/autostart"},
      {folders, "", true, "default"},
      {folders, "Fits", true, std::string(259, 'x')},
      {folders, "TooLong", false, ""},
      {folders, "Count", false, ""},
      {folders, "Missing", false, ""},
      {"Software\\Missing", "Startup", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value);
    // Starts with a marker so that a failed query can be seen to leave out untouched.
    std::string out = "unchanged";
    EXPECT_EQ(reader.QueryString(c.key, c.value, out), c.found);
    EXPECT_EQ(out, c.found ? c.text : "unchanged");
  }
}

TEST_F(RegistryReaderTest, KeysOpenUnderTheCurrentUserOnlyAndCloseOnce) {
  ASSERT_TRUE(store.SetText(kManagerKey, "LastSync", "<none>"));
  CRegistryReader user(HKEY_CURRENT_USER, store);
  const HKEY key = user.OpenKey(kManagerKey);
  EXPECT_NE(key, 0u);
  EXPECT_NE(user.OpenKey("Software\\Quorvane"), 0u);  // a key with keys below it
  EXPECT_EQ(user.OpenKey("Software\\Missing"), 0u);
  EXPECT_TRUE(user.CloseKey(key));
  // The first close removed the key from the reader's open keys, so the second finds nothing to
  // close.
  EXPECT_FALSE(user.CloseKey(key));
  EXPECT_FALSE(user.CloseKey(0));
  // A root is not a key that OpenKey handed out, so it cannot be closed.
  EXPECT_FALSE(user.CloseKey(HKEY_CURRENT_USER));

  // The store is the same and does hold the key, so the root alone makes these reads fail.
  CRegistryReader machine(HKEY_LOCAL_MACHINE, store);
  EXPECT_EQ(machine.OpenKey(kManagerKey), 0u);
  std::string out;
  EXPECT_FALSE(machine.QueryString(kManagerKey, "LastSync", out));
}

TEST_F(RegistryReaderTest, ReadsTheCurrentUsersStoreByDefault) {
  ASSERT_TRUE(SettingsStore::ForCurrentUser().SetText(kManagerKey, "DemoUser", "Demo"));
  // No store is passed here, so the reader looks up SettingsStore::ForCurrentUser itself and must
  // find the text written through it above.
  CRegistryReader reader(HKEY_CURRENT_USER);
  std::string out;
  EXPECT_TRUE(reader.QueryString(kManagerKey, "DemoUser", out));
  EXPECT_EQ(out, "Demo");
}

}  // namespace
