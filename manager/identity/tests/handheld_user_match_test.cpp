// Matching the handheld's record with the user database.
#include <string>
#include <vector>

#include "manager/identity/tests/identity_test_support.h"
#include "platform/files/atomic_file.h"

namespace identitytest {
namespace {

// An account to put into the database before the handheld is read. Accounts are added in list
// order, and a row needs at least one, because the test takes the first one's folder path
// unconditionally.
struct Account {
  std::string name;
  uint32_t id;
  bool synchronised;
};

// A database and what MatchUser must make of it for the fixture's handheld, "Ann Smith" with id
// 0x1234. The result and the matched account are separate expectations: a result of 0 can come
// with no account, and kDuplicateUser comes with one.
struct MatchCase {
  const char* what;
  std::vector<Account> accounts;
  bool folderBlocked;  // the first account's folder cannot be made
  int32_t result;
  const char* matched;  // null: no account
  const char* recordName;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase; failures then show the row's text instead of raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.what;
}

// The log is compared as whole strings and in order, so the three leading spaces of the last two
// texts count.
const char* const kFound = "Found user name";
const char* const kMismatch = "User ID mismatch";
const char* const kNoFolder = "   Failed to create user directory";
const char* const kRenaming = "   Renaming handheld user";

class MatchUserTest : public HandheldUserTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchUserTest, FindsTheAccountTheHandheldBelongsTo) {
  const MatchCase& c = GetParam();
  std::vector<CUser*> added;
  for (const Account& a : c.accounts) added.push_back(Add(a.name, a.id, a.synchronised));
  const std::string firstFolder = base + added.front()->GetDirectory();
  if (c.folderBlocked) {
    // With a plain file at the folder's path, no directory can be made there, whatever rights the
    // test runs with.
    std::filesystem::remove_all(firstFolder);
    ASSERT_TRUE(platform::WriteFileAtomic(firstFolder, "a file where the folder goes"));
  }

  CHandheldUser& hh = ReadHandheld();
  // A non-null start value, so that a null afterwards can only have been put there by MatchUser.
  CUser* account = reinterpret_cast<CUser*>(1);
  EXPECT_EQ(hh.MatchUser(account), c.result);
  if (c.matched == nullptr) {
    EXPECT_EQ(account, nullptr);
  } else {
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->GetName(), c.matched);
  }
  EXPECT_EQ(hh.GetUserName(), c.recordName);
  // Matching may rename the record but leaves its id alone, even on a mismatch; the ids are
  // brought together later, in WriteUserBack.
  EXPECT_EQ(hh.userId(), 0x1234u);
  EXPECT_EQ(lines, c.lines);
  // A duplicate is left out because its account is returned even when its folder cannot be made,
  // as one of the rows requires.
  if (account != nullptr && c.result == 0) {
    EXPECT_TRUE(std::filesystem::is_directory(base + account->GetDirectory()));
  }
  // Matching alone gives no reason to save users.dat, not even when the handheld takes another
  // name.
  EXPECT_FALSE(hh.databaseChanged());
}

// The synchronised flag decides what a name with another id means: with id 300, an unsynchronised
// "Ann Smith" matches with 0, a synchronised one gives kDuplicateUser. In the row with two
// accounts the name finds Ann (id 300, mismatch), then id 0x1234 finds Bob, who wins, and the
// record is renamed to "Bob Jones"; hence its three log lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchUserTest,
    ::testing::Values(MatchCase{"name and id",
                                {{"Ann Smith", 0x1234, true}},
                                false,
                                0,
                                "Ann Smith",
                                "Ann Smith",
                                {kFound}},
                      MatchCase{"name with another id, never synchronised",
                                {{"Ann Smith", 300, false}},
                                false,
                                0,
                                "Ann Smith",
                                "Ann Smith",
                                {kFound, kMismatch}},
                      MatchCase{"name with another id, synchronised",
                                {{"Ann Smith", 300, true}},
                                false,
                                kDuplicateUser,
                                "Ann Smith",
                                "Ann Smith",
                                {kFound, kMismatch}},
                      MatchCase{"name with another id, synchronised, folder cannot be made",
                                {{"Ann Smith", 300, true}},
                                true,
                                kDuplicateUser,
                                "Ann Smith",
                                "Ann Smith",
                                {kFound, kMismatch}},
                      MatchCase{"name and id, folder cannot be made",
                                {{"Ann Smith", 0x1234, true}},
                                true,
                                0,
                                nullptr,
                                "Ann Smith",
                                {kFound, kNoFolder}},
                      MatchCase{
                          "name unsynchronised with another id, the handheld's id held elsewhere",
                          {{"Ann Smith", 300, false}, {"Bob Jones", 0x1234, true}},
                          false,
                          0,
                          "Bob Jones",
                          "Bob Jones",
                          {kFound, kMismatch, kRenaming}},
                      MatchCase{"id only: the handheld takes the PC's name",
                                {{"Annie", 0x1234, true}},
                                false,
                                0,
                                "Annie",
                                "Annie",
                                {kRenaming}},
                      MatchCase{"neither name nor id",
                                {{"Bob Jones", 5000, true}},
                                false,
                                0,
                                nullptr,
                                "Ann Smith",
                                {}}));

TEST_F(HandheldUserTest, AMissingFolderOfTheAccountFoundByNameIsMadeAgain) {
  CUser* ann = Add("Ann Smith", 0x1234, true);
  const std::string folder = base + ann->GetDirectory();
  // Takes away the folder while the account stays in the database, so MatchUser has to restore it
  // before it can return the account.
  std::filesystem::remove_all(folder);
  CUser* account = nullptr;
  EXPECT_EQ(ReadHandheld().MatchUser(account), 0);
  EXPECT_EQ(account, ann);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The outcome is the same as for a folder that cannot be made: result 0 and no account. The
// directory name is changed after Add, so the bad name is first met by MatchUser.
TEST_F(HandheldUserTest, AFolderNameLeadingOutOfTheBaseIsNotMadeAndFailsTheMatch) {
  CUser* ann = Add("Ann Smith", 0x1234, true);
  // users.dat is written by other programs too.
  ann->SetDirectory("../Escaped");
  CUser* account = nullptr;
  EXPECT_EQ(ReadHandheld().MatchUser(account), 0);
  EXPECT_EQ(account, nullptr);
  EXPECT_FALSE(std::filesystem::exists(base + "../Escaped"));
}

// No session is opened here. The answer equals that for an unknown handheld, 0 and null, so a
// caller has to ask isRead() to tell the two apart.
TEST_F(HandheldUserTest, AMatchBeforeTheRecordIsReadFindsNothing) {
  Add("Ann Smith", 0x1234, true);
  CHandheldUser hh(users);
  CUser* account = nullptr;
  EXPECT_EQ(hh.MatchUser(account), 0);
  EXPECT_EQ(account, nullptr);
}

}  // namespace
}  // namespace identitytest
