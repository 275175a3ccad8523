/*
 * Deletes and renames accounts whose folders are real trees, links or refused names, and checks
 * both the account list and the disk afterwards. The fixture sets up two things no operation may
 * touch: a folder outside the base directory and the folder of another account. Add stores a
 * folder name as it stands, so a test can hold names that AddUser would not make, and
 * ExpectOthersUntouched is the check after each risky step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "manager/users/tests/users_test_support.h"
#include "manager/users/user_mgr.h"

namespace userstest {
namespace {

namespace fs = std::filesystem;

class AccountFolders : public UsersTest {
 protected:
  AccountFolders() {
    fs::create_directories(outside_ + "/inner");
    std::ofstream(outside_ + "/precious") << "keep me";
    fs::create_directories(base_ + "Other");
    std::ofstream(base_ + "Other/file") << "another account's";
    // The load is expected to fail, but it tells db_ its base directory, which the later calls
    // work under.
    EXPECT_EQ(db_.Load(base_), kUserMgrFileError);  // no users.dat yet
  }

  CUser* Add(const std::string& name, uint32_t id, const std::string& folder) {
    auto account = std::make_unique<CUser>(name, id);
    account->SetDirectory("set below");  // so that AddUser makes no folder
    // Taken before the move, as account is empty afterwards.
    CUser* raw = account.get();
    EXPECT_EQ(db_.AddUser(std::move(account)), kUserMgrOk);
    // Set only after the add, so that even an empty name is stored as given instead of being
    // replaced by a made one.
    raw->SetDirectory(folder);
    return raw;
  }

  void ExpectOthersUntouched(const std::string& what) {
    EXPECT_TRUE(fs::exists(outside_ + "/precious")) << what;
    EXPECT_TRUE(fs::is_directory(outside_ + "/inner")) << what;
    EXPECT_TRUE(fs::exists(base_ + "Other/file")) << what;
  }

  // Initialised before the constructor body runs, which already creates files under it.
  std::string outside_ = home_.path() + "/outside";
  CUserMgr db_;
};

// The tree holds a link to a folder and a link to a file, at different depths. Both must go as
// links while their targets stay.
TEST_F(AccountFolders, DeleteRemovesTheTreeButNoLinkTarget) {
  fs::create_directories(base_ + "SmithJ/mail/old");
  std::ofstream(base_ + "SmithJ/sync.ini") << "[Tandry Manager]\n";
  std::ofstream(base_ + "SmithJ/mail/old/mail.dat") << "x";
  fs::create_directory_symlink(outside_, base_ + "SmithJ/mail/linked");
  fs::create_symlink(outside_ + "/precious", base_ + "SmithJ/precious-link");
  Add("John Smith", 300, "SmithJ");

  EXPECT_EQ(db_.DeleteUser(300), kUserMgrOk);
  // symlink_status does not follow links, so a dangling link left under this name would be noticed
  // too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(base_ + "SmithJ")));
  CUser* found = nullptr;
  // The only account is gone, so the find reports an empty list rather than a missing id.
  EXPECT_EQ(db_.FindById(300, found), kUserMgrEmpty);
  ExpectOthersUntouched("tree");
  EXPECT_EQ(Contents(outside_ + "/precious"), "keep me");
}

TEST_F(AccountFolders, DeleteRefusesAFolderThatIsNotTheAccountsOwn) {
  fs::create_directory_symlink(outside_, base_ + "Linked");
  fs::create_directory_symlink(outside_, base_ + "Via");
  // The first three leave no part after splitting. Then come names with ".." and absolute ones, in
  // both separators. The NUL case needs its length of 7, or the string would end as "Other", a
  // folder that exists. "Linked" and "Linked/" are a link as the last part, refused by Locate's
  // look at the leaf; "Via/inner" has the link on the way, where the open without following fails.
  const std::string cases[] = {
      "",
      ".",
      "./",
      "..",
      "../outside",
      "Other/../../outside",
      outside_,
      "..\\outside",
      "Other\\..\\..\\outside",
      "\\\\server\\share",
      std::string("Other\0x", 7),
      "Linked",
      "Linked/",
      "Via/inner",
  };
  for (const std::string& folder : cases) {
    Add("Bad Folder", 400, folder);
    EXPECT_EQ(db_.DeleteUser(400), kUserMgrFolderRefused) << folder;
    EXPECT_NE(db_.LastError().find("is not one to remove"), std::string::npos) << folder;
    CUser* found = nullptr;
    db_.FindById(400, found);
    ASSERT_NE(found, nullptr) << folder;  // the account stays
    EXPECT_EQ(found->GetDirectory(), folder);
    ExpectOthersUntouched(folder);
    EXPECT_TRUE(fs::is_symlink(base_ + "Linked")) << folder;
    // Empties the list, so the next round can add id 400 again.
    db_.ClearUsers();
  }
}

TEST_F(AccountFolders, DeleteTakesEitherSeparatorAndAMissingFolder) {
  fs::create_directories(base_ + "Deep/Inner/x");
  Add("Deep One", 500, "Deep\\Inner");
  Add("No Folder", 501, "Gone");
  EXPECT_EQ(db_.DeleteUser(500), kUserMgrOk);
  EXPECT_FALSE(fs::exists(base_ + "Deep/Inner"));
  // Only the last part of the stored name is removed; its parent stays, even when empty.
  EXPECT_TRUE(fs::is_directory(base_ + "Deep"));
  // An unknown id is no error while the list holds accounts; on an empty list the same call gives
  // kUserMgrEmpty, as below.
  EXPECT_EQ(db_.DeleteUser(502), kUserMgrOk);  // no such account
  // The folder "Gone" was never made, and the account is still removed.
  EXPECT_EQ(db_.DeleteUser(501), kUserMgrOk);
  EXPECT_TRUE(Walk(db_).empty());
  EXPECT_EQ(db_.DeleteUser(501), kUserMgrEmpty);
  ExpectOthersUntouched("separators");
}

TEST_F(AccountFolders, RenameMovesTheFolder) {
  fs::create_directories(base_ + "SmithJ");
  std::ofstream(base_ + "SmithJ/sync.ini") << "kept";
  Add("John Smith", 300, "SmithJ");
  ASSERT_EQ(db_.RenameUser(300, "Jane Doe"), kUserMgrOk) << db_.LastError();
  CUser* account = nullptr;
  db_.FindById(300, account);
  EXPECT_EQ(account->GetName(), "Jane Doe");
  // "Doe" is the part after the blank, and "J" the initial.
  EXPECT_EQ(account->GetDirectory(), "DoeJ");
  EXPECT_EQ(Contents(base_ + "DoeJ/sync.ini"), "kept");
  EXPECT_FALSE(fs::exists(base_ + "SmithJ"));

  // The account's own folder counts in the uniqueness walk.
  ASSERT_EQ(db_.RenameUser(300, "Jane Doe"), kUserMgrOk);
  // "DoeJ" is taken by the account itself, so the same new name moves the folder on to "DoeJ0".
  EXPECT_EQ(account->GetDirectory(), "DoeJ0");
  EXPECT_EQ(Contents(base_ + "DoeJ0/sync.ini"), "kept");

  // A stored folder may use '\\'.
  fs::create_directories(base_ + "Deep/Inner");
  std::ofstream(base_ + "Deep/Inner/sync.ini") << "deep";
  Add("Deep One", 301, "Deep\\Inner");
  ASSERT_EQ(db_.RenameUser(301, "Deep Two"), kUserMgrOk) << db_.LastError();
  // "Deep Two" gives "TwoD". The inner folder moves directly under the base.
  EXPECT_EQ(Contents(base_ + "TwoD/sync.ini"), "deep");
  EXPECT_FALSE(fs::exists(base_ + "Deep/Inner"));
}

// New names are made unique among the accounts, not against the disk, so a stray folder is met
// only at the move. Name, folder name and both trees must then be as before.
TEST_F(AccountFolders, RenameWhoseFolderCannotMoveChangesNothing) {
  fs::create_directories(base_ + "SmithJ");
  std::ofstream(base_ + "SmithJ/sync.ini") << "kept";
  fs::create_directories(base_ + "DoeJ");  // a stray folder where the new one would go
  std::ofstream(base_ + "DoeJ/stray") << "stray";
  Add("John Smith", 300, "SmithJ");
  EXPECT_EQ(db_.RenameUser(300, "Jane Doe"), kUserMgrMoveFailed);
  EXPECT_NE(db_.LastError().find("cannot be moved to 'DoeJ'"), std::string::npos)
      << db_.LastError();
  CUser* account = nullptr;
  db_.FindById(300, account);
  EXPECT_EQ(account->GetName(), "John Smith");
  EXPECT_EQ(account->GetDirectory(), "SmithJ");
  EXPECT_EQ(Contents(base_ + "SmithJ/sync.ini"), "kept");
  EXPECT_EQ(Contents(base_ + "DoeJ/stray"), "stray");
  EXPECT_FALSE(fs::exists(base_ + "DoeJ/sync.ini"));

  // Nor is a link of that name followed or replaced.
  fs::remove_all(base_ + "DoeJ");
  fs::create_directory_symlink(outside_, base_ + "DoeJ");
  // A link as the target gives a failed move, not a refusal: its parent could be opened, so
  // MoveAccountFolder treats the name as taken.
  EXPECT_EQ(db_.RenameUser(300, "Jane Doe"), kUserMgrMoveFailed);
  EXPECT_EQ(account->GetDirectory(), "SmithJ");
  EXPECT_FALSE(fs::exists(outside_ + "/sync.ini"));
  fs::remove(base_ + "DoeJ");

  // An empty stray folder is not replaced either.
  fs::remove_all(base_ + "DoeJ");
  // A plain rename would silently replace an empty folder, which makes this case different from
  // the stray one with a file in it.
  fs::create_directories(base_ + "DoeJ");
  EXPECT_EQ(db_.RenameUser(300, "Jane Doe"), kUserMgrMoveFailed);
  EXPECT_EQ(account->GetDirectory(), "SmithJ");
  EXPECT_TRUE(fs::exists(base_ + "SmithJ/sync.ini"));
}

TEST_F(AccountFolders, RenameWithoutAFolderAndWithARefusedOne) {
  Add("John Smith", 300, "SmithJ");  // never made
  // With no folder on disk there is nothing to move, and the account still takes the new name and
  // folder name.
  ASSERT_EQ(db_.RenameUser(300, "Jane Doe"), kUserMgrOk);
  CUser* account = nullptr;
  db_.FindById(300, account);
  EXPECT_EQ(account->GetDirectory(), "DoeJ");

  // Here the stored source is refused, so the rename stops before the account changes and before
  // "NameO", the folder for "Other Name", appears.
  for (const std::string& folder : {std::string("../outside"), outside_, std::string("")}) {
    account->SetDirectory(folder);
    EXPECT_EQ(db_.RenameUser(300, "Other Name"), kUserMgrFolderRefused) << folder;
    EXPECT_EQ(account->GetName(), "Jane Doe");
    EXPECT_EQ(account->GetDirectory(), folder);
    ExpectOthersUntouched(folder);
    EXPECT_FALSE(fs::exists(base_ + "NameO"));
  }
  EXPECT_EQ(db_.RenameUser(999, "Nobody"), kUserMgrOk);  // no such account
}

}  // namespace
}  // namespace userstest
