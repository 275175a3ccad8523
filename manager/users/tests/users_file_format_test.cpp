/*
 * Pins the bytes of users.dat in both directions: accounts built in memory must save to the
 * hand-written golden bytes, and those bytes must load, compare equal and save back unchanged.
 * Walk copies the accounts out of the database, so the checks compare whole CUser values.
 * Hand-built archives cover input that a save would not write, such as an overlong password, an
 * empty object or a reference to an earlier account. Load comes first in each test because it sets
 * the base directory, even when there is no file to read.
 */
#include <gtest/gtest.h>

#include "manager/users/tests/users_test_support.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"

namespace userstest {
namespace {

using UsersFileFormat = UsersTest;

TEST_F(UsersFileFormat, SavesTwoUsersAndAProfileByteForByte) {
  CUserMgr db;
  EXPECT_EQ(db.Load(base_), kUserMgrFileError);  // no file yet
  for (const CUser& account : GoldenAccounts()) {
    auto added = std::make_unique<CUser>(account);
    // With the folder cleared, the comparison with GoldenAccounts below also checks the derived
    // names, such as "SmithJ" for "John Smith".
    added->SetDirectory("");  // made from the name
    ASSERT_EQ(db.AddUser(std::move(added)), kUserMgrOk) << db.LastError();
  }
  EXPECT_EQ(Walk(db), GoldenAccounts());
  ASSERT_EQ(db.Save(), kUserMgrOk) << db.LastError();
  EXPECT_EQ(Contents(file_), kGoldenFile);
  for (const char* folder : {"SmithJ", "Jane", "TeamS"}) {
    EXPECT_TRUE(std::filesystem::is_directory(base_ + folder)) << folder;
  }
}

TEST_F(UsersFileFormat, LoadsTwoUsersAndAProfile) {
  WriteUsersFile(kGoldenFile);
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk) << db.LastError();
  EXPECT_EQ(db.GetBaseDirectory(), base_);
  std::vector<CUser> accounts = Walk(db);
  ASSERT_EQ(accounts, GoldenAccounts());
  const CUser& john = accounts[0];
  EXPECT_EQ(john.GetPasswordLength(), 4);
  EXPECT_EQ(john.GetPassword()[3], 0xD4);
  // The password fills indexes 0 to 3, so index 4 is the first byte of the zero fill.
  EXPECT_EQ(john.GetPassword()[4], 0x00);
  EXPECT_TRUE(john.IsSynchronised());
  int32_t action = -1;
  // The return value is the position in the list: 'post' was stored first, at 0, so 'cost' is at
  // 1. The action comes back through the second argument.
  EXPECT_EQ(john.FindPermanentPreference(kCost, action), 1);
  EXPECT_EQ(action, 3);
  EXPECT_EQ(john.FindTemporaryPreference(kPost, action), 0);
  EXPECT_EQ(action, 2);
  EXPECT_EQ(accounts[2].GetId(), 7u);

  // Read back and written again, the file is the same to the byte.
  ASSERT_EQ(db.Save(), kUserMgrOk);
  EXPECT_EQ(Contents(file_), kGoldenFile);
}

TEST_F(UsersFileFormat, ThreeAccountsReadBackEqualWithPreferenceOrderKept) {
  CUserMgr db;
  db.Load(base_);
  for (const char* name : {"Ann Lee", "Bo", "Cy Young"}) {
    ASSERT_EQ(db.AddUser(std::make_unique<CUser>(name, 0)), kUserMgrOk);
  }
  // GetFirst hands out the database's own account, not a copy, so preferences set through the
  // pointer are seen by Walk and written by Save.
  CUser* first = nullptr;
  db.GetFirst(first);
  first->SetPermanentPreference(kTask, 4);
  first->SetPermanentPreference(kCost, 1);
  std::vector<CUser> before = Walk(db);
  ASSERT_EQ(db.Save(), kUserMgrOk);

  CUserMgr again;
  ASSERT_EQ(again.Load(base_), kUserMgrOk);
  std::vector<CUser> after = Walk(again);
  EXPECT_EQ(after, before);
  ASSERT_EQ(after[0].PermanentPreferences().size(), 2u);
  EXPECT_EQ(after[0].PermanentPreferences()[0].creator, kTask);
  EXPECT_EQ(after[0].PermanentPreferences()[1].creator, kCost);
}

TEST_F(UsersFileFormat, LongTextsAndEightBitNamesKeepEveryByte) {
  CUserMgr db;
  db.Load(base_);
  // A length of 300 is 0x012C, which the file holds as 0xFF followed by the low byte 0x2C and the
  // high byte 0x01. The offset checked below is 2 bytes of count, 11 of class record (6 of header
  // and 5 of "CUser") and 4 of id.
  std::string name(300, 'x');
  name[0] = static_cast<char>(0xC9);  // É in the handheld's code page
  auto account = std::make_unique<CUser>(name, 4000);
  account->SetDirectory("Long");
  ASSERT_EQ(db.AddUser(std::move(account)), kUserMgrOk);
  ASSERT_EQ(db.Save(), kUserMgrOk);
  const std::string bytes = Contents(file_);
  // count, class record, id, then the name with its three-byte prefix
  EXPECT_EQ(bytes.substr(2 + 11 + 4, 4), Bytes({0xFF, 0x2C, 0x01, 0xC9}));

  CUserMgr again;
  ASSERT_EQ(again.Load(base_), kUserMgrOk);
  CUser* found = nullptr;
  again.FindById(4000, found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetName(), name);
}

TEST_F(UsersFileFormat, PasswordLongerThanTheFieldKeepsThirtyTwoBytesAndLoadsOn) {
  std::string password;
  // The bytes run from 0x40 to 0x67 without a repeat, so a wrong slice would show. The 32 that are
  // kept end at 0x5F.
  for (int i = 0; i < 40; ++i) password.push_back(static_cast<char>(0x40 + i));
  // The stored length 0x28 is 40, of which 32 bytes are kept and 8 skipped. This record introduces
  // CUser as class 1, which kJane's opening tag 0x8001 refers back to, so kJane can follow it as
  // it stands.
  const std::string bytes = Bytes({0x02, 0x00}) + Bytes({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}) +
                            "CUser" + Bytes({0x00, 0x02, 0x00, 0x00, 0x01}) + "A" + Bytes({0x01}) +
                            "A" + Bytes({0x01, 0x00, 0x28, 0x00, 0x00, 0x00}) + password +
                            Bytes({0x00, 0x00, 0x00, 0x00}) + kJane;
  WriteUsersFile(bytes);
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk) << db.LastError();
  std::vector<CUser> accounts = Walk(db);
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].GetPasswordLength(), 32);
  EXPECT_EQ(std::string(accounts[0].GetPassword().begin(), accounts[0].GetPassword().end()),
            password.substr(0, 32));
  // Jane comes out intact only if exactly the 8 surplus bytes were passed over.
  EXPECT_EQ(accounts[1], GoldenAccounts()[1]);
}

TEST_F(UsersFileFormat, AcceptsAnEmptyObjectAndAReferenceWithoutDoublingAnAccount) {
  // John, an empty object, then John again by reference (object 2).
  WriteUsersFile(Bytes({0x03, 0x00}) + kJohn + Bytes({0x00, 0x00, 0x02, 0x00}));
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk) << db.LastError();
  EXPECT_EQ(Walk(db), std::vector<CUser>{GoldenAccounts()[0]});
}

TEST_F(UsersFileFormat, StoredFolderWithBackslashesIsKeptAsStored) {
  // The folder is 10 bytes long, as the escaped backslash is a single byte. The last eight zeros
  // are the password length (4 bytes) and the two preference counts (2 bytes each).
  const std::string bytes = Bytes({0x01, 0x00}) + Bytes({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}) +
                            "CUser" + Bytes({0x00, 0x02, 0x00, 0x00, 0x01}) + "A" + Bytes({0x0A}) +
                            "Deep\\Inner" + Bytes({0x00, 0x00}) +
                            Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  WriteUsersFile(bytes);
  CUserMgr db;
  ASSERT_EQ(db.Load(base_), kUserMgrOk) << db.LastError();
  CUser* account = nullptr;
  db.GetFirst(account);
  EXPECT_EQ(account->GetDirectory(), "Deep\\Inner");
  ASSERT_EQ(db.Save(), kUserMgrOk);
  EXPECT_EQ(Contents(file_), bytes);
}

}  // namespace
}  // namespace userstest
