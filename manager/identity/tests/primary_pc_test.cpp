// The account's sync.ini value that says whether this is its primary PC.
#include <sys/stat.h>

#include <string>

#include "manager/identity/tests/identity_test_support.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

namespace identitytest {
namespace {

class PrimaryPcTest : public HandheldUserTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the account and the path below are built on its state.
    HandheldUserTest::SetUp();
    ann = Add("Ann Smith", 0x1234, true);
    ini = base + ann->GetDirectory() + "/sync.ini";
  }
  std::string IniBytes() const {
    std::string bytes;
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The read
    // is given a limit of 65536 bytes.
    EXPECT_TRUE(platform::ReadFile(ini, 1 << 16, bytes));
    return bytes;
  }
  CUser* ann = nullptr;
  std::string ini;
  CHandheldUser hh{users};
};

TEST_F(PrimaryPcTest, ThePathIsTheAccountsFolderAndSyncIni) {
  EXPECT_EQ(SyncIniPath(users, *ann), ini);
  CUser stored("Old", 300);
  stored.SetDirectory("OldU\\");
  EXPECT_EQ(SyncIniPath(users, stored), base + "OldU/sync.ini");
}

TEST_F(PrimaryPcTest, AFolderNameLeadingOutOfTheBaseIsNeverWritten) {
  // users.dat is written by other programs too.
  for (const char* folder : {"../Escaped", "/tmp/Escaped", "OldU/../../Escaped"}) {
    CUser stored("Old", 300);
    stored.SetDirectory(folder);
    EXPECT_EQ(SyncIniPath(users, stored), "") << folder;
    EXPECT_FALSE(hh.WritePrimaryPC(&stored, PRIMARY_PC_YES)) << folder;
    EXPECT_EQ(hh.ReadPrimaryPC(&stored), PRIMARY_PC_UNSET) << folder;
  }
  struct stat st;
  // This looks at the disk itself, so a write that reported failure but still made the folder
  // would be noticed.
  EXPECT_NE(stat((base + "../Escaped").c_str(), &st), 0);
}

TEST_F(PrimaryPcTest, ReadsTheStoredValueAndTwoForAnythingElse) {
  // This must come before the loop, which creates the file.
  EXPECT_EQ(hh.ReadPrimaryPC(ann), PRIMARY_PC_UNSET) << "no file";
  EXPECT_EQ(hh.ReadPrimaryPC(nullptr), PRIMARY_PC_UNSET);
  struct Case {
    const char* file;
    int32_t value;
  };
  // Either line ending, any letter case and blanks around the equals sign are accepted. Numbers
  // other than 0 and 1, a missing key, a key in another section and an empty file all read as 2.
  for (const Case& c :
       {Case{"[Tandry Manager]\nPrimaryPC=1\n", 1}, Case{"[Tandry Manager]\r\nPrimaryPC=0\r\n", 0},
        Case{"[tandry manager]\nprimarypc = 1\n", 1}, Case{"[Tandry Manager]\nPrimaryPC=7\n", 2},
        Case{"[Tandry Manager]\nPrimaryPC=-1\n", 2}, Case{"[Tandry Manager]\nOther=1\n", 2},
        Case{"[Other]\nPrimaryPC=1\n", 2}, Case{"", 2}}) {
    ASSERT_TRUE(platform::WriteFileAtomic(ini, c.file));
    EXPECT_EQ(hh.ReadPrimaryPC(ann), c.value) << c.file;
  }
}

TEST_F(PrimaryPcTest, WritesDecimalTextAndKeepsTheRestOfTheFile) {
  ASSERT_TRUE(platform::WriteFileAtomic(ini, "; the user's notes\n[Conduits]\nMail=1\n"));
  EXPECT_TRUE(hh.WritePrimaryPC(ann, PRIMARY_PC_YES));
  // The file has no section of ours yet, so one is added at the end, and the comment and the other
  // section stay byte for byte.
  EXPECT_EQ(IniBytes(), "; the user's notes\n[Conduits]\nMail=1\n[Tandry Manager]\nPrimaryPC=1\n");
  EXPECT_EQ(hh.ReadPrimaryPC(ann), PRIMARY_PC_YES);
  // Values outside 0 to 2 are stored as 2, so 7 and -3 both read back as 2. The last pair shows
  // that a stored 2 can be replaced by 1 again.
  for (auto [given, stored] : {std::pair{0, 0}, {2, 2}, {7, 2}, {-3, 2}, {1, 1}}) {
    EXPECT_TRUE(hh.WritePrimaryPC(ann, given));
    EXPECT_EQ(hh.ReadPrimaryPC(ann), stored) << given;
  }
  EXPECT_FALSE(hh.WritePrimaryPC(nullptr, PRIMARY_PC_YES));
}

TEST_F(PrimaryPcTest, SyncIniAndUsersDatAreForTheOwnerOnly) {
  EXPECT_TRUE(hh.WritePrimaryPC(ann, PRIMARY_PC_NO));
  EXPECT_EQ(ModeOf(ini), 0600u);
  // A file another program left readable by all becomes private at the next write.
  ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
  EXPECT_TRUE(hh.WritePrimaryPC(ann, PRIMARY_PC_YES));
  EXPECT_EQ(ModeOf(ini), 0600u);
  ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
  // Writing a value that is already there must still tighten the mode, so a shortcut that skips
  // unchanged values would break this.
  EXPECT_TRUE(hh.WritePrimaryPC(ann, PRIMARY_PC_YES)) << "the same value again";
  EXPECT_EQ(ModeOf(ini), 0600u);

  ASSERT_EQ(users.Save(), kUserMgrOk);
  EXPECT_EQ(ModeOf(base + "users.dat"), 0600u);
  // Saving over an existing users.dat must narrow its mode too, not just set it when the file is
  // first made.
  ASSERT_EQ(chmod((base + "users.dat").c_str(), 0644), 0);
  ASSERT_EQ(users.Save(), kUserMgrOk);
  EXPECT_EQ(ModeOf(base + "users.dat"), 0600u);
}

TEST_F(PrimaryPcTest, AWriteThatCannotBeMadeIsAFailure) {
  // With the account's folder gone, the write has to report failure and must not bring the file
  // back.
  std::filesystem::remove_all(base + ann->GetDirectory());
  EXPECT_FALSE(hh.WritePrimaryPC(ann, PRIMARY_PC_YES));
  EXPECT_FALSE(platform::FileExists(ini));
}

}  // namespace
}  // namespace identitytest
