/*
 * Exercises the account list in memory: the shared cursor, the finds, adding with ids and folders,
 * and the password and preference setters of CUser. The list tests load from a fresh base
 * directory or from the golden file, whose accounts are John Smith, Jane and Sales Team in that
 * order. The CUser tests need no files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "manager/users/tests/users_test_support.h"
#include "manager/users/user_mgr.h"

namespace userstest {
namespace {

using UserMgr = UsersTest;

TEST_F(UserMgr, CursorWalksAndIsSharedWithTheFinds) {
  WriteUsersFile(kGoldenFile);
  CUserMgr db;
  // A pointer that is neither null nor valid, so the null checked below must have been written by
  // GetNext. It is never dereferenced.
  CUser* account = reinterpret_cast<CUser*>(1);
  EXPECT_EQ(db.GetNext(account), kUserMgrNoCursor);  // before any GetFirst
  EXPECT_EQ(account, nullptr);
  ASSERT_EQ(db.Load(base_), kUserMgrOk);
  EXPECT_EQ(db.GetNext(account), kUserMgrNoCursor);  // a load forgets the cursor

  ASSERT_EQ(db.GetFirst(account), kUserMgrOk);
  EXPECT_EQ(account->GetName(), "John Smith");
  // Id 7 is the last account, so the find also moves the cursor to the end of the list.
  ASSERT_EQ(db.FindById(7, account), kUserMgrOk);
  EXPECT_EQ(account->GetName(), "Sales Team");
  EXPECT_EQ(db.GetNext(account), kUserMgrOk);  // the find left the cursor on the last account
  EXPECT_EQ(account, nullptr);
  EXPECT_EQ(db.GetNext(account), kUserMgrOk);  // and past the end it stays
  EXPECT_EQ(account, nullptr);

  // An unknown id still returns kUserMgrOk; only the null account tells that nothing was found.
  // Callers must test the pointer, not just the result.
  EXPECT_EQ(db.FindById(999, account), kUserMgrOk);
  EXPECT_EQ(account, nullptr);
  db.ClearUsers();
  // On an empty list the result itself differs.
  EXPECT_EQ(db.FindById(7, account), kUserMgrEmpty);
  EXPECT_EQ(account, nullptr);
}

TEST_F(UserMgr, FindByNameIsExactAndCaseSensitive) {
  WriteUsersFile(kGoldenFile);
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk);
  CUser* account = nullptr;
  EXPECT_EQ(db.FindByName("Jane", account), kUserMgrOk);
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->GetId(), 0x12345u);
  // Different case, a trailing blank, a prefix and an empty name: each finds nothing, with
  // kUserMgrOk as the result.
  for (const char* other : {"jane", "Jane ", "Jan", ""}) {
    EXPECT_EQ(db.FindByName(other, account), kUserMgrOk);
    EXPECT_EQ(account, nullptr) << other;
  }
}

TEST_F(UserMgr, AddUserGivesAnIdAndAFolder) {
  CUserMgr db;
  db.Load(base_);
  // An id of 0 asks AddUser to choose one, and an empty folder name asks it to make one.
  ASSERT_EQ(db.AddUser(std::make_unique<CUser>("John Smith", 0)), kUserMgrOk);
  ASSERT_EQ(db.AddUser(std::make_unique<CUser>("Team", 12)), kUserMgrOk);
  auto kept = std::make_unique<CUser>("Kept Folder", 300);
  kept->SetDirectory("Elsewhere");
  ASSERT_EQ(db.AddUser(std::move(kept)), kUserMgrOk);

  std::vector<CUser> accounts = Walk(db);
  ASSERT_EQ(accounts.size(), 3u);
  // Chosen ids start above 255, so they cannot meet a low id such as the 12 given to the profile.
  EXPECT_GT(accounts[0].GetId(), 255u);
  EXPECT_EQ(accounts[0].GetDirectory(), "SmithJ");
  EXPECT_TRUE(std::filesystem::is_directory(base_ + "SmithJ"));
  EXPECT_EQ(accounts[1].GetId(), 12u);  // a profile keeps its id
  EXPECT_EQ(accounts[2].GetDirectory(), "Elsewhere");
  EXPECT_FALSE(std::filesystem::exists(base_ + "Elsewhere"));  // only a made name is made
}

// The folder is made before the account joins the list, so a failure leaves the list empty. A file
// under the same name is enough to block it.
TEST_F(UserMgr, AddUserThatCannotMakeItsFolderAddsNothing) {
  CUserMgr db;
  db.Load(base_);
  std::ofstream(base_ + "SmithJ") << "a file where the folder would go";
  EXPECT_EQ(db.AddUser(std::make_unique<CUser>("John Smith", 0)), kUserMgrNoFolder);
  EXPECT_NE(db.LastError().find("SmithJ"), std::string::npos) << db.LastError();
  EXPECT_TRUE(Walk(db).empty());
  // A null account is turned down with the same result as a folder that cannot be made.
  EXPECT_EQ(db.AddUser(nullptr), kUserMgrNoFolder);
}

TEST_F(UserMgr, NewUserIdIsAboveTheProfilesAndFree) {
  CUserMgr db;
  db.Load(base_);
  // The ids are not added to the list, so each of the 20 draws starts from the same empty list.
  // They check the range 256 to 32767, not that the ids differ.
  for (int i = 0; i < 20; ++i) {
    uint32_t id = db.NewUserId();
    EXPECT_GT(id, 255u);
    EXPECT_LT(id, 32768u);
  }
  // With every id up to the random range taken, the count goes on past them.
  std::vector<std::unique_ptr<CUser>> many;
  // Ids 1 to 32768 are all taken, which makes 32769 the first free one. The preset folder name
  // keeps AddUser from making a folder on disk for each account.
  for (uint32_t id = 1; id <= 32768; ++id) {
    auto account = std::make_unique<CUser>("u", id);
    account->SetDirectory("d");
    ASSERT_EQ(db.AddUser(std::move(account)), kUserMgrOk);
  }
  EXPECT_EQ(db.NewUserId(), 32769u);
}

// SetPassword copies at most 32 bytes and clears the rest of the buffer. A null pointer with a
// positive length clears the password, while a length of 0 or less leaves the old one.
TEST(UserPassword, SetPasswordCases) {
  const uint8_t bytes[40] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                             25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
  struct Case {
    const uint8_t* bytes;
    int32_t length;
    int32_t expectLength;
    uint8_t expectFirst, expectAtFour;
  };
  // Each starts from a stored password of eight 0xEE.
  const Case cases[] = {
      {bytes, 4, 4, 1, 0},        // copied, zero after it
      {bytes, 40, 32, 1, 5},      // at most 32
      {nullptr, 5, 0, 0, 0},      // no bytes: cleared
      {bytes, 0, 8, 0xEE, 0xEE},  // a length of 0 changes nothing
      {bytes, -3, 8, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    CUser user;
    const uint8_t old[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    user.SetPassword(old, 8);
    user.SetPassword(c.bytes, c.length);
    EXPECT_EQ(user.GetPasswordLength(), c.expectLength) << c.length;
    EXPECT_EQ(user.GetPassword()[0], c.expectFirst) << c.length;
    EXPECT_EQ(user.GetPassword()[4], c.expectAtFour) << c.length;
  }
  CUser user;
  user.SetPassword(bytes, 40);
  // Index 31 is the last byte kept of the 40 offered, and the source holds 32 there.
  EXPECT_EQ(user.GetPassword()[31], 32);
}

TEST(UserPreferences, SetFindRemoveAndClear) {
  CUser user;
  // A value no call here sets, so it shows that a find without a match leaves action alone.
  int32_t action = -7;
  EXPECT_EQ(user.FindPermanentPreference(kPost, action), -1);
  EXPECT_EQ(action, -7);
  EXPECT_TRUE(user.SetPermanentPreference(kPost, 1));
  EXPECT_TRUE(user.SetPermanentPreference(kCost, 2));
  // The second value for kPost keeps index 0 and the list stays at two entries; appending would
  // have given three.
  EXPECT_TRUE(user.SetPermanentPreference(kPost, 3));  // replaced in place
  EXPECT_EQ(user.FindPermanentPreference(kPost, action), 0);
  EXPECT_EQ(action, 3);
  EXPECT_EQ(user.FindPermanentPreference(kCost, action), 1);
  EXPECT_EQ(action, 2);
  EXPECT_EQ(user.PermanentPreferences().size(), 2u);

  // The two kinds are apart.
  EXPECT_EQ(user.FindTemporaryPreference(kPost, action), -1);
  user.SetTemporaryPreference(kTask, 5);
  user.SetTemporaryPreference(kPost, 6);
  // Removing the first entry moves kPost from index 1 to 0, so an index from a find holds only
  // until the next removal.
  user.RemoveTemporaryPreference(kTask);
  user.RemoveTemporaryPreference(kCost);  // none: nothing happens
  EXPECT_EQ(user.FindTemporaryPreference(kPost, action), 0);
  EXPECT_EQ(action, 6);
  user.ClearTemporaryPreferences();
  EXPECT_TRUE(user.TemporaryPreferences().empty());
  EXPECT_EQ(user.PermanentPreferences().size(), 2u);
  user.ClearPermanentPreferences();
  EXPECT_TRUE(user.PermanentPreferences().empty());
}

}  // namespace
}  // namespace userstest
