/*
 * Tests the registry's version, core directory, port and switch calls through their C interface.
 * Each test that touches the store first makes a TempHome, and the expected default folder is
 * built from its path. Ask runs a getter on a buffer of a chosen size and gathers what came back.
 * Store writes values directly, past the registry's own checks, and Reread loads the settings file
 * to show what was really saved.
 */
#include "suite/condreg/condreg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace {

// Spelled out rather than taken from CoreKey and ManagerKey, so a change to the key names shows up
// here as a failure.
const std::string kCore = "Software\\Quorvane\\Ostra Desktop\\Core";
const std::string kManager = "Software\\Quorvane\\Ostra Desktop\\Tandry Manager";

// What another process would read: the settings file as it now stands.
platform::SettingsStore Reread() {
  // This is a separate store object built from the file, not the one the setters write through.
  return platform::SettingsStore(platform::JoinPath(platform::ConfigDir(), "settings.ini"));
}

platform::SettingsStore& Store() {
  return platform::SettingsStore::ForCurrentUser();
}

// What one getter call gave back. size is the number written back, or the capacity passed in when
// the call left it alone.
struct Answer {
  int32_t result;
  std::string text;
  int32_t size;
};

template <class Fn>
Answer Ask(Fn fn, int32_t capacity = 261) {
  // Filled with '#' so that a call which leaves the buffer alone does not pass for one that
  // emptied it.
  std::string buffer(static_cast<size_t>(capacity), '#');
  int32_t size = capacity;
  int32_t result = fn(buffer.data(), &size);
  // c_str() ends the copy at the first NUL, so the filler behind the text is not compared.
  return {result, buffer.c_str(), size};
}

TEST(ConduitRegistry, VersionIsTwoUnlessTheTestSeamSaysOtherwise) {
  // A value already in the environment would replace the default answer checked next.
  unsetenv("TANDRY_TEST_CONDREG_VERSION");
  EXPECT_EQ(ConduitRegistryVersion(), 2);
  struct Case {
    const char* value;
    uint16_t version;
  };
  // Only a plain decimal number within 16 bits replaces the answer. 65536, a sign, a trailing
  // letter, a leading space and an empty value all leave it at 2.
  for (const Case& c :
       {Case{"1", 1}, Case{"0", 0}, Case{"65535", 65535}, Case{"3", 3}, Case{"65536", 2},
        Case{"-1", 2}, Case{"1x", 2}, Case{"", 2}, Case{" 1", 2}}) {
    setenv("TANDRY_TEST_CONDREG_VERSION", c.value, 1);
    EXPECT_EQ(ConduitRegistryVersion(), c.version) << '"' << c.value << '"';
  }
  // The variable belongs to the process, so the last value set would otherwise reach the tests
  // that follow.
  unsetenv("TANDRY_TEST_CONDREG_VERSION");
}

TEST(ConduitRegistry, CoreDirectoryDefaultsToTheDataFolderAndMakesIt) {
  testsupport::TempHome home;
  Answer a = Ask([](char* b, int32_t* s) { return GetCoreDirectory(b, s); });
  EXPECT_EQ(a.result, CONDREG_OK);
  EXPECT_EQ(a.text, home.path() + "/data");
  EXPECT_EQ(a.size, static_cast<int32_t>(a.text.size() + 1));
  struct stat st {};
  ASSERT_EQ(stat(a.text.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type and leaves the permission bits, which must shut out group and
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ConduitRegistry, CoreDirectoryStoredIsUsedWhenAbsolute) {
  testsupport::TempHome home;
  struct Case {
    const char* stored;
    std::string answer;
  };
  for (const Case& c : {
           Case{"/srv/tandry/core", "/srv/tandry/core"},
           Case{"/srv/tandry/core//", "/srv/tandry/core"},
           Case{"\\srv\\tandry\\core\\", "/srv/tandry/core"},  // a stored path may use '\\'
           Case{"relative/core", home.path() + "/data"},       // would depend on the start folder
           Case{"", home.path() + "/data"},
       }) {
    // All cases share one home; each write replaces the folder stored by the case before.
    ASSERT_TRUE(Store().SetText(kCore, "CoreDirectory", c.stored));
    Answer a = Ask([](char* b, int32_t* s) { return GetCoreDirectory(b, s); });
    EXPECT_EQ(a.result, CONDREG_OK) << c.stored;
    EXPECT_EQ(a.text, c.answer) << c.stored;
  }
}

TEST(ConduitRegistry, TextsThatDoNotFitGiveTheSizeNeededAndAnEmptyBuffer) {
  testsupport::TempHome home;
  ASSERT_TRUE(Store().SetText(kCore, "CoreDirectory", "/core"));
  // "/core" has 5 characters and needs 6 bytes with its NUL, so 6 is the smallest size that
  // succeeds and 5 is the largest that fails.
  Answer exact = Ask([](char* b, int32_t* s) { return GetCoreDirectory(b, s); }, 6);
  EXPECT_EQ(exact.result, CONDREG_OK);
  EXPECT_EQ(exact.text, "/core");
  EXPECT_EQ(exact.size, 6);

  Answer shortBy1 = Ask([](char* b, int32_t* s) { return GetCoreDirectory(b, s); }, 5);
  EXPECT_EQ(shortBy1.result, CONDREG_BUFFER_TOO_SMALL);
  EXPECT_EQ(shortBy1.text, "");  // never a cut path, which would name another folder
  EXPECT_EQ(shortBy1.size, 6);

  ASSERT_EQ(SetPortName(CONDREG_PORT_MODEM, "COM12"), CONDREG_OK);
  // The port getter follows the same rule: "COM12" also needs 6 bytes.
  Answer port = Ask([](char* b, int32_t* s) { return GetPortName(CONDREG_PORT_MODEM, b, s); }, 3);
  EXPECT_EQ(port.result, CONDREG_BUFFER_TOO_SMALL);
  EXPECT_EQ(port.text, "");
  EXPECT_EQ(port.size, 6);

  // A size of 0 leaves no room even for a NUL, so the calls must not write at all; the last check
  // sees that the byte still holds its 'x'.
  int32_t size = 0;
  char one = 'x';
  EXPECT_EQ(GetCoreDirectory(&one, &size), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(GetCoreDirectory(nullptr, &size), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(GetCoreDirectory(&one, nullptr), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(GetPortName(CONDREG_PORT_DIRECT, nullptr, nullptr), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(one, 'x');
}

TEST(ConduitRegistry, PortNamesAreTheOnesTheSerialTransportOpens) {
  testsupport::TempHome home;
  Answer none = Ask([](char* b, int32_t* s) { return GetPortName(CONDREG_PORT_DIRECT, b, s); });
  EXPECT_EQ(none.result, CONDREG_NOT_FOUND);
  EXPECT_EQ(none.text, "");

  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, "COM3"), CONDREG_OK);
  ASSERT_EQ(SetPortName(CONDREG_PORT_MODEM, "/dev/ttyUSB0"), CONDREG_OK);
  // Reading the file back proves both the save and the value names under which the ports are kept.
  platform::SettingsStore file = Reread();
  EXPECT_EQ(file.GetText(kManager, "DirectComPort"), "COM3");
  EXPECT_EQ(file.GetText(kManager, "ModemComPort"), "/dev/ttyUSB0");

  Answer direct = Ask([](char* b, int32_t* s) { return GetPortName(CONDREG_PORT_DIRECT, b, s); });
  EXPECT_EQ(direct.result, CONDREG_OK);
  EXPECT_EQ(direct.text, "COM3");
  EXPECT_EQ(direct.size, 5);
  Answer modem = Ask([](char* b, int32_t* s) { return GetPortName(CONDREG_PORT_MODEM, b, s); });
  EXPECT_EQ(modem.text, "/dev/ttyUSB0");

  // The manager's own setting, written as empty, names no port either.
  ASSERT_TRUE(Store().SetText(kManager, "DirectComPort", ""));
  EXPECT_EQ(Ask([](char* b, int32_t* s) { return GetPortName(CONDREG_PORT_DIRECT, b, s); }).result,
            CONDREG_NOT_FOUND);
}

TEST(ConduitRegistry, BadPortRequestsChangeNothing) {
  testsupport::TempHome home;
  // A good name is stored first, so that the check after the loop can show it survived the refused
  // calls.
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, "COM2"), CONDREG_OK);
  // 255 and 256 bytes lie on either side of the limit in SetPortName.
  const std::string longest(255, 'p');
  const std::string tooLong(256, 'p');
  struct Case {
    int32_t kind;
    const char* name;
    int32_t result;
  };
  // Kinds 2 and -1 lie just outside the two known ones; the other cases pair a valid kind with a
  // null, an empty and an overlong name.
  for (const Case& c :
       {Case{2, "COM5", CONDREG_BAD_ARGUMENT}, Case{-1, "COM5", CONDREG_BAD_ARGUMENT},
        Case{CONDREG_PORT_DIRECT, nullptr, CONDREG_BAD_ARGUMENT},
        Case{CONDREG_PORT_DIRECT, "", CONDREG_BAD_ARGUMENT},
        Case{CONDREG_PORT_DIRECT, tooLong.c_str(), CONDREG_BAD_ARGUMENT}}) {
    EXPECT_EQ(SetPortName(c.kind, c.name), c.result) << c.kind;
  }
  EXPECT_EQ(Reread().GetText(kManager, "DirectComPort"), "COM2");
  EXPECT_EQ(Ask([](char* b, int32_t* s) { return GetPortName(2, b, s); }).result,
            CONDREG_BAD_ARGUMENT);

  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, longest.c_str()), CONDREG_OK);
  // The 255 characters and their NUL fill the 256 bytes exactly, so the longest name accepted can
  // also be read back whole.
  Answer back =
      Ask([](char* b, int32_t* s) { return GetPortName(CONDREG_PORT_DIRECT, b, s); }, 256);
  EXPECT_EQ(back.result, CONDREG_OK);
  EXPECT_EQ(back.text, longest);
}

TEST(ConduitRegistry, OnSwitchKeepsTheLastFlag) {
  testsupport::TempHome home;
  // 7 follows a 0 and must be kept as 1, as must -1; the final 0 shows that a later flag still
  // replaces them.
  for (auto [flag, kept] : {std::pair{1, 1u}, {0, 0u}, {7, 1u}, {-1, 1u}, {0, 0u}}) {
    EXPECT_EQ(ConduitRegistryOnSwitch(flag), CONDREG_OK);
    EXPECT_EQ(Reread().GetNumber(kCore, "RegistrySwitch"), kept) << flag;
  }
}

TEST(ConduitRegistry, ChangesThatCannotBeStoredAreReportedAsFailures) {
  testsupport::TempHome home;
  // The settings folder's place is taken by a file: nothing can be saved.
  ASSERT_TRUE(platform::WriteFileAtomic(home.path() + "/config", "not a folder"));
  // Both calls have valid arguments, so the failure they report can only come from the store.
  EXPECT_EQ(SetPortName(CONDREG_PORT_DIRECT, "COM4"), CONDREG_STORE_FAILED);
  EXPECT_EQ(ConduitRegistryOnSwitch(1), CONDREG_STORE_FAILED);
}

}  // namespace
