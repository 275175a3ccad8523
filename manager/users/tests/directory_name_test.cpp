#include "manager/users/directory_name.h"

#include <gtest/gtest.h>

#include "manager/users/tests/users_test_support.h"
#include "manager/users/user_mgr.h"

namespace userstest {
namespace {

TEST(DirectoryNameStem, Cases) {
  struct Case {
    std::string name, stem;
  };
  const Case cases[] = {
      {"John Smith", "SmithJ"},
      {"Jane", "Jane"},
      {"Alexander", "Alexan"},
      {" Smith", "Smith"},           // the blank is appended, then cut again
      {"*+,./:;<=>?[]|\\^\"", "0"},  // only special characters
      {"", "0"},
      {"John.Smith", "John"},  // cut at the full stop
      {"Dr. John Smith", "Dr"},
      {"Mary Ann Jones", "Ann"},        // "Ann Jo" and the initial, cut at the blank
      {"John Smithsonian", "SmithsJ"},  // six characters, then the initial
      {"John ", "J"},
      {"*Star Man", "0"},  // the name starts with a special character
      {"Ann Lee/Work", "LeeA"},
      {std::string("Al\0ex Mo", 8), "Al"},  // a NUL ends the name
      {"\xC9mile Zola", "Zola\xC9"},        // 8-bit characters stay
  };
  for (const Case& c : cases) EXPECT_EQ(users::DirectoryNameStem(c.name), c.stem) << c.name;
  EXPECT_EQ(users::kNameStopCharacters.size(), 17u);
}

TEST(DirectoryNameStem, NumberedNames) {
  EXPECT_EQ(users::NumberedDirectoryName("SmithJ", 0), "SmithJ0");
  EXPECT_EQ(users::NumberedDirectoryName("SmithJ0", 1), "SmithJ01");
  EXPECT_EQ(users::NumberedDirectoryName("SmithJ01", 2), "SmithJ02");
  EXPECT_EQ(users::NumberedDirectoryName("SmithJ0", 10), "SmithJ10");
  EXPECT_EQ(users::NumberedDirectoryName("Al", 3), "Al3");
}

using MakeDirectoryName = UsersTest;

TEST_F(MakeDirectoryName, UniqueAmongTheAccountsWithoutRegardToCase) {
  CUserMgr db;
  db.Load(base_);
  const char* names[] = {"John Smith", "John Smith", "John Smith", "JOHN Smith", "Jane"};
  const char* folders[] = {"SmithJ", "SmithJ0", "SmithJ01", "SmithJ02", "Jane"};
  for (const char* name : names) {
    ASSERT_EQ(db.AddUser(std::make_unique<CUser>(name, 0)), kUserMgrOk);
  }
  std::vector<CUser> accounts = Walk(db);
  ASSERT_EQ(accounts.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(accounts[i].GetDirectory(), folders[i]) << i;

  // Names that differ only in case: two folders, and the finds tell them apart.
  CUserMgr two;
  two.Load(home_.path());
  ASSERT_EQ(two.AddUser(std::make_unique<CUser>("John Smith", 0)), kUserMgrOk);
  ASSERT_EQ(two.AddUser(std::make_unique<CUser>("John SMITH", 0)), kUserMgrOk);
  CUser* found = nullptr;
  two.FindByName("John SMITH", found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetDirectory(), "SMITHJ0");
  two.FindByName("John Smith", found);
  EXPECT_EQ(found->GetDirectory(), "SmithJ");
}

}  // namespace
}  // namespace userstest
