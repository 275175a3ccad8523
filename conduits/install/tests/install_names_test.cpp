// Which files the install conduit takes, and the names and folders it uses.
#include "conduits/install/install_names.h"

#include <gtest/gtest.h>

namespace {

// Descriptions and pattern lists alternate, separated by bars. Only the second part of each pair
// decides what is taken.
constexpr const char* kFilter = "vorn applications(*.vrc)|*.vrc|vorn databases (*.vdb)|*.vdb";

// The whole extension after the last dot must match, whatever its case. Fragments such as "v" or
// "rc" occur inside the filter text but don't count, and a name that is nothing but the extension
// is taken.
TEST(InstallFilter, TakesOnlyExtensionsThatArePatterns) {
  struct Case {
    const char* file;
    bool taken;
  } cases[] = {
      {"game.vrc", true}, {"GAME.VRC", true},      {"data.Vdb", true}, {"a.b.vdb", true},
      {"game.v", false},  {"game.vr", false},      {"game.rc", false}, {"game.vrcx", false},
      {"game.db", false}, {"game", false},         {"game.", false},   {".vdb", true},
      {"vrc", false},     {"game.vdb.bak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterTakesFile(kFilter, c.file), c.taken) << c.file;
}

// Patterns in one list are separated by semicolons, and a space after one is ignored. The "*.txt"
// in a description doesn't make that extension match.
TEST(InstallFilter, PatternListsAndDescriptionsAreToldApart) {
  EXPECT_TRUE(FilterTakesFile("All (*.pdb;*.prc)|*.pdb; *.PRC", "x.prc"));
  EXPECT_TRUE(FilterTakesFile("All (*.pdb;*.prc)|*.pdb; *.PRC", "x.pdb"));
  EXPECT_FALSE(FilterTakesFile("Only (*.txt)|*.vdb", "x.txt"));
  EXPECT_FALSE(FilterTakesFile("", "x.vdb"));
  EXPECT_FALSE(FilterTakesFile("*.vdb", "x.vdb"));  // a description alone
}

// Each forbidden character, dot and space included, becomes one underscore, so trailing spaces
// stay visible as "__". The flag picks the extension.
TEST(InstallNames, CopyNameReplacesCharactersFileNamesCannotCarry) {
  EXPECT_EQ(CopyName("My Data", false), "My_Data.VDB");
  EXPECT_EQ(CopyName("Game", true), "Game.VRC");
  EXPECT_EQ(CopyName("a*b+c,d.e/f:g;h<i=j>k?l[m]n|o\\p^q\"r", false),
            "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r.VDB");
  EXPECT_EQ(CopyName("Mac  ", false), "Mac__.VDB");
}

// The top byte gives the number before the dot and the next byte two digits after it, both in
// lowercase hex: 0x0A0B0000 becomes "a.0b". The low half of the version doesn't appear.
TEST(InstallNames, UpdateFolderDropsTwoElementsAndNamesTheRom) {
  EXPECT_EQ(UpdateFolder("/home/u/.local/share/tandry/User/Install/", 0x03100000),
            "/home/u/.local/share/tandry/UPDATE/V3.10");
  EXPECT_EQ(UpdateFolder("/base/User/Install", 0x03503000), "/base/UPDATE/V3.50");
  EXPECT_EQ(UpdateFolder("/base/User/Install/", 0x0A0B0000), "/base/UPDATE/Va.0b");
}

// Only the last path element is compared, without regard to case or a trailing separator on either
// side, so a folder below Install gives 3.
TEST(InstallNames, LocalFolderModeFollowsTheFolder) {
  EXPECT_EQ(LocalFolderMode("/b/User/Install/", "Install"), 0u);
  EXPECT_EQ(LocalFolderMode("/b/User/install/", "Install"), 0u);
  EXPECT_EQ(LocalFolderMode("/b/User/Install", "Install/"), 0u);
  EXPECT_EQ(LocalFolderMode("/b/User/Install/", "Install\\"), 0u);
  EXPECT_EQ(LocalFolderMode("/b/User/FlashBackup/", "Install"), 4u);
  EXPECT_EQ(LocalFolderMode("/b/User/flashbackup", "Install"), 4u);
  EXPECT_EQ(LocalFolderMode("/b/User/backup/", "Install"), 3u);
  EXPECT_EQ(LocalFolderMode("/b/User/Install/x/", "Install"), 3u);
}

TEST(InstallNames, WithoutAKindDirectoryNoFolderIsTheInstallFolder) {
  // Else the restore over the backup folder would delete the backups.
  EXPECT_EQ(LocalFolderMode("/b/User/backup/", ""), 3u);
  EXPECT_EQ(LocalFolderMode("/b/User/FlashBackup/", ""), 4u);
}

// The last element is replaced by Backup; level 0 adds Temp007 below it.
TEST(InstallNames, BackupCopiesGoBesideTheLocalFolder) {
  EXPECT_EQ(BackupCopyFolder("/b/User/Install/", 0), "/b/User/Backup/Temp007");
  EXPECT_EQ(BackupCopyFolder("/b/User/FlashBackup/", kNoTemp007Level), "/b/User/Backup");
}

}  // namespace
