/*
 * Checks the profile calls against real files in a temporary home, often by comparing the whole
 * file with the fixture after one replacement, so that a change to another line also shows. Hooks
 * make the write step or the lock fail, and two processes contend for one file. A test that needs
 * the starting state again puts the fixture back first, since earlier steps have changed it.
 */
#include "platform/profile/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/atomic_file.h"
#include "platform/files/locked_file.h"
#include "platform/files/read_file.h"
#include "platform/files/tests/child_processes.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// A sync.ini as a user or another program may leave it: CR LF ends, blanks,
// comments, a line of no known form, a section written twice.
const std::string kFixture =
    "; Tandry user settings\r\n"
    "[Tandry Manager]\r\n"
    "PrimaryPC = 1\r\n"
    "  ; a comment inside\r\n"
    "odd line without equals\r\n"
    "\r\n"
    "[ Mail ]\r\n"
    "System=Vorn Mail\r\n"
    "Profile=\r\n"
    "Gateway =  spaced value  \r\n"
    "Password=#12#200\r\n"
    "\r\n"
    "[mail]\r\n"
    "System=Second\r\n"
    "Extra=only here\r\n";

class Profile : public ::testing::Test {
 protected:
  void SetUp() override { Put(kFixture); }
  // The hooks are set outside the test object, so they are cleared here even when an assertion
  // ends a test before its own reset.
  void TearDown() override {
    SetAtomicWriteHookForTest(nullptr);
    SetLockHookForTest(nullptr);
  }
  void Put(const std::string& bytes) { ASSERT_TRUE(WriteFileAtomic(file_, bytes)); }
  // Uses EXPECT because the ASSERT macros need a function that returns void.
  std::string Bytes() {
    std::string bytes;
    EXPECT_TRUE(ReadFile(file_, kMaxProfileFileBytes, bytes));
    return bytes;
  }
  // The fixture with one piece replaced.
  static std::string FixtureWith(const std::string& from, const std::string& to) {
    // Works on a copy and replaces the first occurrence; an empty "to" removes the piece.
    std::string bytes = kFixture;
    size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return bytes.replace(at, from.size(), to);
  }
  // Declared before file_, whose initializer uses its path; members are initialized in this order.
  testsupport::TempHome home_;
  std::string file_ = home_.path() + "/sync.ini";
};

TEST_F(Profile, ReadsWithDefaultsCaseAndBlanks) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  for (const Case& c : {
           Case{"Tandry Manager", "PrimaryPC", "1"},
           Case{"TANDRY MANAGER", "primarypc", "1"},
           Case{"Mail", "Gateway", "spaced value"},
           Case{" mail ", " SYSTEM ", "Vorn Mail"},  // the first section counts
           Case{"Mail", "Profile", ""},              // present and empty: not the default
           Case{"Mail", "Extra", "default"},         // only in the second section
           Case{"Mail", "Missing", "default"},
           Case{"Absent", "System", "default"},
           Case{"Tandry Manager", "odd line without equals", "default"},
           Case{"Tandry Manager", "; a comment inside", "default"},
       }) {
    EXPECT_EQ(GetProfileString(file_, c.section, c.key, "default"), c.expected)
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetProfileString(home_.path() + "/none.ini", "Mail", "System", "d"), "d");
  // Names come in file order and from the first of the two sections, so "Extra" is not among them.
  EXPECT_EQ(GetProfileKeys(file_, "MAIL"),
            (std::vector<std::string>{"System", "Profile", "Gateway", "Password"}));
  EXPECT_EQ(GetProfileKeys(file_, "Absent"), std::vector<std::string>{});
}

TEST_F(Profile, IntegersReadLikeTheWindowsCall) {
  struct Case {
    const char* value;
    int32_t expected;
  };
  for (const Case& c :
       {Case{"1", 1}, Case{"-12", -12}, Case{"+7", 7}, Case{"7abc", 7}, Case{"abc", 0}, Case{"", 0},
        Case{"  42  ", 42}, Case{"- 3", 0}, Case{"99999999999", INT32_MAX},
        Case{"-99999999999", INT32_MIN}, Case{"-2147483648", INT32_MIN}}) {
    Put(std::string("[Tandry Manager]\nPrimaryPC=") + c.value + "\n");
    // The default 2 is none of the expected numbers, so a 0 for "abc" shows that the key was found
    // and its value read.
    EXPECT_EQ(GetProfileInt(file_, "Tandry Manager", "PrimaryPC", 2), c.expected) << c.value;
  }
  EXPECT_EQ(GetProfileInt(file_, "Tandry Manager", "Missing", 2), 2);
  EXPECT_EQ(GetProfileInt(home_.path() + "/none.ini", "Tandry Manager", "PrimaryPC", 2), 2);
}

TEST_F(Profile, WritingOneKeyKeepsEveryOtherByte) {
  // The names differ in case from the file's, whose spelling must stay; the blanks around '=' go
  // as the line is rebuilt.
  ASSERT_TRUE(WriteProfileString(file_, "tandry manager", "PRIMARYPC", "0"));
  EXPECT_EQ(Bytes(), FixtureWith("PrimaryPC = 1\r\n", "PrimaryPC=0\r\n"));

  Put(kFixture);
  ASSERT_TRUE(WriteProfileString(file_, "Mail", "Password", ""));
  EXPECT_EQ(Bytes(), FixtureWith("Password=#12#200\r\n", "Password=\r\n"));
}

TEST_F(Profile, APrivateWriteLeavesTheFileForItsOwnerOnly) {
  auto mode = [this] {
    struct stat st {};
    EXPECT_EQ(stat(file_.c_str(), &st), 0);
    // Drops the file type bits and keeps the nine permission bits.
    return st.st_mode & 0777;
  };
  ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
  ASSERT_TRUE(WriteProfileString(file_, "Mail", "System", "Other"));
  EXPECT_EQ(mode(), 0644u) << "a plain write keeps the file's mode";
  for (const char* value : {"Third", "Third"}) {  // changed, then unchanged
    // The second round writes the value already there, so the bytes stay the same and the mode
    // must still go from 0644 to 0600. It needs the chmod because the first round left 0600.
    ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
    ASSERT_TRUE(WriteProfileString(file_, "Mail", "System", value, ProfileFileMode::kPrivate));
    EXPECT_EQ(mode(), 0600u) << value;
  }
  EXPECT_EQ(Bytes(), FixtureWith("System=Vorn Mail\r\n", "System=Third\r\n"));
}

TEST_F(Profile, NewKeysAndSectionsGoAtTheEnd) {
  // The key lands after the odd line, which is neither blank nor a comment, and before the blank
  // line that parts the sections.
  ASSERT_TRUE(WriteProfileString(file_, "Tandry Manager", "NewKey", "v"));
  EXPECT_EQ(Bytes(),
            FixtureWith("odd line without equals\r\n", "odd line without equals\r\nNewKey=v\r\n"));

  Put(kFixture);
  ASSERT_TRUE(WriteProfileString(file_, "Mail", "WarnedUnconfigured", "1"));
  EXPECT_EQ(Bytes(),
            FixtureWith("Password=#12#200\r\n", "Password=#12#200\r\nWarnedUnconfigured=1\r\n"));

  Put(kFixture);
  // No section of this name exists, so header and key follow the last line, with the fixture's CR
  // LF ends and no blank line between.
  ASSERT_TRUE(WriteProfileString(file_, "Network", "Address", "10.0.0.1"));
  EXPECT_EQ(Bytes(), kFixture + "[Network]\r\nAddress=10.0.0.1\r\n");

  // LF file whose last line has no end; a new file is LF.
  Put("[A]\nx=1");
  // "x=1" must get its LF before the new line follows, or the two would run together as "x=1y=2".
  ASSERT_TRUE(WriteProfileString(file_, "A", "y", "2"));
  EXPECT_EQ(Bytes(), "[A]\nx=1\ny=2\n");
  std::string fresh = home_.path() + "/fresh.ini";
  ASSERT_TRUE(WriteProfileString(fresh, "Tandry Manager", "PrimaryPC", "1"));
  std::string bytes;
  ASSERT_TRUE(ReadFile(fresh, kMaxProfileFileBytes, bytes));
  EXPECT_EQ(bytes, "[Tandry Manager]\nPrimaryPC=1\n");
}

TEST_F(Profile, Deleting) {
  ASSERT_TRUE(DeleteProfileKey(file_, "mail", "profile"));
  EXPECT_EQ(Bytes(), FixtureWith("Profile=\r\n", ""));
  // Nothing matches in this call or the next: both succeed and the bytes stay as the first
  // deletion left them.
  ASSERT_TRUE(DeleteProfileKey(file_, "Mail", "Missing"));
  ASSERT_TRUE(DeleteProfileKey(file_, "Absent", "Missing"));
  EXPECT_EQ(Bytes(), FixtureWith("Profile=\r\n", ""));

  // The blank line above "[ Mail ]" stays, because it belongs to the section before.
  ASSERT_TRUE(DeleteProfileSection(file_, "MAIL"));  // both of them
  EXPECT_EQ(Bytes(),
            "; Tandry user settings\r\n"
            "[Tandry Manager]\r\n"
            "PrimaryPC = 1\r\n"
            "  ; a comment inside\r\n"
            "odd line without equals\r\n"
            "\r\n");
  std::string none = home_.path() + "/none.ini";
  EXPECT_TRUE(DeleteProfileSection(none, "Mail"));
  EXPECT_FALSE(std::filesystem::exists(none));  // nothing to delete makes no file
}

TEST_F(Profile, RefusesWhatWouldReadBackAsSomethingElse) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  for (const Case& c : {Case{"Mail", "System", "two\nlines"}, Case{"Mail", "Sys\rtem", "x"},
                        Case{"Mail", "a=b", "x"}, Case{"Mail", "", "x"}, Case{"Mail", ";x", "x"},
                        Case{"Mail", "[x]", "x"}, Case{"Ma]il", "x", "x"}, Case{" ", "x", "x"},
                        Case{"Mail\n[Other", "x", "x"}}) {
    // Cleared each round, so that EINVAL from the case before cannot pass for this one.
    errno = 0;
    EXPECT_FALSE(WriteProfileString(file_, c.section, c.key, c.value)) << c.section << c.key;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(Bytes(), kFixture);
}

TEST_F(Profile, FailedWritesKeepTheOldFile) {
  // The hook answers false at the write step alone, which must make the call fail and keep the old
  // bytes.
  SetAtomicWriteHookForTest([](AtomicWriteStep s) { return s != AtomicWriteStep::kWrite; });
  EXPECT_FALSE(WriteProfileString(file_, "Mail", "System", "changed"));
  // An unchanged value needs no write, so it cannot fail.
  EXPECT_TRUE(WriteProfileString(file_, "Mail", "Gateway", "spaced value"));
  SetAtomicWriteHookForTest(nullptr);
  EXPECT_EQ(Bytes(), kFixture);
  // No temporary file left; the lock file stays.
  EXPECT_EQ(testsupport::FolderEntries(home_.path()),
            (std::vector<std::string>{"sync.ini", "sync.ini.lock"}));

  errno = 0;
  EXPECT_FALSE(WriteProfileString(home_.path() + "/no/such/folder/sync.ini", "A", "b", "c"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Profile, TwoProcessesWritingAtOnceKeepEveryKey) {
  constexpr int kKeys = 200;
  std::string file = file_;
  // Each process adds 200 keys of its own to one section and returns 1 at the first failed write.
  // If the file were read before the lock was taken, one process could write back a copy without
  // the other's newest key.
  std::vector<int> codes = testsupport::RunTogether(2, [&](int who) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = "Key" + std::to_string(who) + "_" + std::to_string(i);
      if (!WriteProfileString(file, "Mail", key, std::to_string(i))) return 1;
    }
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  // Four keys from the fixture's first Mail section and 2 * 200 new ones make 404; a lost update
  // would leave fewer.
  EXPECT_EQ(GetProfileKeys(file_, "Mail").size(), 4u + 2 * kKeys);
  EXPECT_EQ(GetProfileString(file_, "Mail", "Key1_199", ""), "199");
  EXPECT_EQ(GetProfileString(file_, "Tandry Manager", "PrimaryPC", ""), "1");
}

TEST_F(Profile, AFailedLockIsAFailedWrite) {
  // With the lock refused, write and delete alike must fail before they change anything.
  SetLockHookForTest([] { return false; });
  errno = 0;
  EXPECT_FALSE(WriteProfileString(file_, "Mail", "System", "changed"));
  EXPECT_EQ(errno, ENOLCK);
  EXPECT_FALSE(DeleteProfileSection(file_, "Mail"));
  SetLockHookForTest(nullptr);
  EXPECT_EQ(Bytes(), kFixture);
}

// What stands in sync.ini's place and cannot be read is never overwritten by
// a write of one key; reads give the default at once.
TEST_F(Profile, AnUnreadableFileIsLeftAlone) {
  // A closing comment, padded until the file is one byte over the cap, 1048577 in all. The text
  // still has valid profile form, so its size is the one reason to refuse it.
  std::string big = kFixture + ";";
  big += std::string(kMaxProfileFileBytes + 1 - big.size(), 'x');
  auto isFifo = [&] {
    struct stat st {};
    return stat(file_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<bool()> kept;
    int error;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0); }, isFifo, EINVAL},
      {"folder", [&] { ASSERT_TRUE(std::filesystem::create_directory(file_)); },
       [&] { return std::filesystem::is_directory(file_); }, EINVAL},
      {"over the cap", [&] { Put(big); },
       [&] {
         // Reads with the file's own size as the limit, since kMaxProfileFileBytes would refuse
         // it.
         std::string bytes;
         return ReadFile(file_, big.size(), bytes) && bytes == big;
       },
       EFBIG},
  };
  for (const Case& c : cases) {
    // Clears the path for the next case; remove also takes an empty folder.
    std::filesystem::remove(file_);
    c.make();
    errno = 0;
    EXPECT_FALSE(WriteProfileString(file_, "Tandry Manager", "PrimaryPC", "0")) << c.what;
    // Checked before the delete below, which may set errno anew.
    EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_FALSE(DeleteProfileSection(file_, "Mail")) << c.what;
    EXPECT_TRUE(c.kept()) << c.what;
    // The oversized file does hold "PrimaryPC = 1", so 2 shows that nothing of it was used.
    EXPECT_EQ(GetProfileInt(file_, "Tandry Manager", "PrimaryPC", 2), 2) << c.what;
    EXPECT_EQ(GetProfileKeys(file_, "Mail"), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
}  // namespace platform
