/*
 * Feeds CUserMgr files that are cut short, altered, too large or no file at all, and checks the
 * result of the load, the text of the error and the accounts that remain. ExpectCleanFailure runs
 * the common sequence: write, load, compare with the golden accounts, add one, and try to save.
 * The rule behind it is that after a failed load Save must refuse, since writing the partial list
 * would destroy what is still in the file. Only a later good load lifts that.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "manager/users/tests/users_test_support.h"
#include "manager/users/user_mgr.h"

namespace userstest {
namespace {

class UsersDamagedFile : public UsersTest {
 protected:
  // A damaged file fails cleanly: the accounts read whole before the fault
  // are there and usable, the file is never replaced, and it is still there
  // as it was.
  // Returns the error the load gave.
  std::string ExpectCleanFailure(const std::string& bytes, size_t accountsKept,
                                 const std::string& what) {
    WriteUsersFile(bytes);
    CUserMgr db;
    EXPECT_EQ(db.Load(base_), kUserMgrDamaged) << what;
    // Checks the fixed part of the message; the byte position after it varies with the damage.
    EXPECT_NE(db.LastError().find(file_ + " is damaged at byte "), std::string::npos)
        << what << ": " << db.LastError();

    std::vector<CUser> golden = GoldenAccounts();
    std::vector<CUser> kept = Walk(db);
    EXPECT_EQ(kept.size(), accountsKept) << what;
    // EXPECT does not stop the function, so this return keeps the loop below from reading past the
    // golden accounts.
    if (kept.size() != accountsKept) return db.LastError();
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], golden[i]) << what;
    CUser* found = nullptr;
    db.FindByName("Jane", found);
    // Jane is the second account, so she is found only when at least two were kept.
    EXPECT_EQ(found != nullptr, accountsKept >= 2) << what;

    // The partial list stays usable in memory: adding works, though saving does not.
    EXPECT_EQ(db.AddUser(std::make_unique<CUser>("New One", 0)), kUserMgrOk) << what;
    // Copied before Save, which fails next and may set a message of its own. The add before it has
    // left the load's message in place.
    const std::string error = db.LastError();
    EXPECT_EQ(db.Save(), kUserMgrFileError) << what;
    EXPECT_EQ(Contents(file_), bytes) << what;
    return error;
  }
};

TEST_F(UsersDamagedFile, EveryCutFailsCleanlyAndKeepsTheWholeAccountsBeforeIt) {
  // The offsets at which the first, second and third account are complete.
  const size_t ends[] = {kCount.size() + kJohn.size(), kCount.size() + kJohn.size() + kJane.size(),
                         kGoldenFile.size()};
  // The cut is the length of the file that remains, from 0 up to one byte short of the whole. A
  // cut exactly at the end of an account keeps that account, and the file is still damaged because
  // its count promises more. As the full length is not reached, at most two accounts are kept.
  for (size_t cut = 0; cut < kGoldenFile.size(); ++cut) {
    size_t kept = 0;
    while (kept < 3 && ends[kept] <= cut) ++kept;
    std::string what = "cut at " + std::to_string(cut);
    std::string error = ExpectCleanFailure(kGoldenFile.substr(0, cut), kept, what);
    // Which of the two messages comes depends on whether the cut leaves a value incomplete or a
    // count larger than the bytes after it.
    EXPECT_TRUE(error.find("runs past the end") != std::string::npos ||
                error.find("is more than the rest can hold") != std::string::npos)
        << what << ": " << error;
  }
}

TEST_F(UsersDamagedFile, BadCountsLengthsAndClasses) {
  // The 12 bytes taken off begin with the count of temporary preferences, so a case can append a
  // count of its own.
  const std::string john = kJohn.substr(0, kJohn.size() - 12);  // without its temporary preference
  struct Case {
    const char* what;
    std::string bytes;
    size_t kept;
    std::string why;
  };
  // Numbers are little-endian. A 16-bit count of FF FF is followed by a 32-bit one, so FF FF 00 00
  // 01 00 is 65536. A new class is FF FF, the schema, the length of the name and the name: 11
  // bytes for CUser, hence substr(11). A tag with the high bit set names a class already read, so
  // 05 80 is class index 5, while 09 00 refers to object 9. The password length lies at bytes 35
  // to 38 of kJohn and is read unsigned, which turns -4 into 4294967292.
  const Case cases[] = {
      {"empty file", "", 0, "a 16-bit value runs past the end"},
      {"account count beyond the file", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + kJohn, 0,
       "a count of 4294967295 is more than the rest can hold"},
      {"one account more than written", Bytes({0x04, 0x00}) + kJohn + kJane + kProfile, 3,
       "a 16-bit value runs past the end"},
      {"one account fewer than written", Bytes({0x02, 0x00}) + kJohn + kJane + kProfile, 2,
       "bytes after the last account"},
      {"preference count beyond the file",
       kCount + john + Bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}) + kJane, 0,
       "a count of 65536 is more than the rest can hold"},
      {"name longer than the file", Bytes({0x01, 0x00}) + kJohn.substr(0, 15) + Bytes({0xF0}), 0,
       "a text of 240 bytes runs past the end"},
      {"password length beyond the file",
       kCount + kJohn.substr(0, 35) + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + kJohn.substr(39), 0,
       "a password of 4294967295 bytes runs past the end"},
      {"negative password length",
       kCount + kJohn.substr(0, 35) + Bytes({0xFC, 0xFF, 0xFF, 0xFF}) + kJohn.substr(39), 0,
       "a password of 4294967292 bytes runs past the end"},
      {"wide-character name", kCount + kJohn.substr(0, 15) + Bytes({0xFF, 0xFE, 0xFF, 0x02}), 0,
       "a wide-character text"},
      {"unknown class",
       kCount + Bytes({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}) + "CUzer" + kJohn.substr(11), 0,
       "an object of the unknown class 'CUzer'"},
      {"unknown schema",
       kCount + Bytes({0xFF, 0xFF, 0x02, 0x00, 0x05, 0x00}) + "CUser" + kJohn.substr(11), 0,
       "class CUser of schema 2, where 1 is read"},
      {"a preference where an account belongs",
       Bytes({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x13, 0x00}) + "CUserSyncPreference" +
           Bytes({1, 2, 3, 4, 5, 6, 7, 8}),
       0, "an object of class CUserSyncPreference where an account belongs"},
      {"desktop options where an account belongs",
       Bytes({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00}) + "CDesktopOptions" +
           Bytes({0x01, '1', 0x00, 0x00, 0x00, 0x00}),
       0, "an object of class CDesktopOptions where an account belongs"},
      {"an account where a preference belongs",
       kCount + john + Bytes({0x01, 0x00, 0x01, 0x80}) + kJane, 0,
       "an object of class CUser where a preference belongs"},
      {"class tag of no class", kCount + kJohn + Bytes({0x05, 0x80}) + kJane.substr(2), 1,
       "a class tag names index 5, which is no class"},
      {"reference to an object not read", kCount + kJohn + Bytes({0x09, 0x00}), 1,
       "a reference names index 9, which is no object read before"},
  };
  for (const Case& c : cases) {
    std::string error = ExpectCleanFailure(c.bytes, c.kept, c.what);
    // Looks for the reason anywhere in the message, which also carries the path and the byte
    // position.
    EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(UsersDamagedFile, AFileTooLargeOrNotAFileIsNotReadAndNotReplaced) {
  // Sparse: the size alone refuses it.
  {
    std::FILE* f = std::fopen(file_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // One byte more than 4 MiB, the smallest size that this limit must refuse.
    std::filesystem::resize_file(file_, (4u << 20) + 1);
  }
  CUserMgr db;
  EXPECT_EQ(db.Load(base_), kUserMgrFileError);
  EXPECT_NE(db.LastError().find("larger than a user database can be"), std::string::npos);
  EXPECT_EQ(Walk(db).size(), 0u);
  EXPECT_EQ(db.Save(), kUserMgrFileError);
  // The refused Save must leave the file at its size; a replaced one would be far smaller.
  EXPECT_EQ(std::filesystem::file_size(file_), (4u << 20) + 1);

  std::filesystem::remove(file_);
  // A directory under the file's name can be neither read nor replaced, and it must still be there
  // after Save.
  std::filesystem::create_directory(file_);
  EXPECT_EQ(db.Load(base_), kUserMgrFileError);
  EXPECT_NE(db.LastError().find("not a regular file"), std::string::npos) << db.LastError();
  EXPECT_EQ(db.Save(), kUserMgrFileError);
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(UsersDamagedFile, ALaterGoodLoadAllowsSavingAgain) {
  // 20 bytes end inside the first account, so nothing is kept.
  WriteUsersFile(kGoldenFile.substr(0, 20));
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrDamaged);
  EXPECT_EQ(db.Save(), kUserMgrFileError);
  WriteUsersFile(kGoldenFile);
  // The same object loads again; a good load clears the block on saving that the damaged one set.
  ASSERT_EQ(db.Load(base_), kUserMgrOk);
  EXPECT_EQ(db.Save(), kUserMgrOk);
}

}  // namespace
}  // namespace userstest
