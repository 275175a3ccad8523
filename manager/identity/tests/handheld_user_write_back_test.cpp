// Writing the record back at the end of a session: the account learns the
// handheld's id and password, the handheld its name, id, PC and time.
#include <array>
#include <string>
#include <vector>

#include "manager/identity/tests/identity_test_support.h"
#include "suite/condreg/condreg.h"
#include "tests/handheld/user/handheld_password.h"

namespace identitytest {
namespace {

using handheld::Bytes;

// Takes just the first GetPasswordLength() bytes, so that what the buffer holds beyond them does
// not enter the comparison.
Bytes AccountPassword(const CUser& account) {
  return Bytes(account.GetPassword().begin(),
               account.GetPassword().begin() + account.GetPasswordLength());
}

// A password on each side before write-back and the account's afterwards. A null line also means
// that nothing changes, so it decides whether users.dat is expected to be saved.
struct PasswordCase {
  const char* what;
  Bytes onPc;        // the account's stored password
  Bytes onHandheld;  // the handheld's
  Bytes after;       // the account's afterwards
  const char* line;  // null: none
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
  *os << c.what;
}

// These are initialised in the order written, so kSecretStart copies from a kSecret that is
// already filled; keep that order.
const Bytes kSecret = handheld::HandheldPassword("secret");
const Bytes kOther = handheld::HandheldPassword("other");
const Bytes kSecretStart(kSecret.begin(), kSecret.begin() + 8);

class PasswordWriteBackTest : public HandheldUserTest,
                              public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordWriteBackTest, TheAccountKeepsTheHandheldsPassword) {
  const PasswordCase& c = GetParam();
  CUser* ann = Add("Ann Smith", 0x1234, true);
  ann->SetPassword(c.onPc.empty() ? nullptr : c.onPc.data(), static_cast<int32_t>(c.onPc.size()));
  // Comes after the password is set, so that the preparation itself leaves no users.dat and a file
  // found later must come from WriteUserBack.
  SaveThenForget();
  model.password = c.onHandheld;

  CHandheldUser& hh = ReadHandheld();
  CUser* account = nullptr;
  ASSERT_EQ(hh.MatchUser(account), 0);
  ASSERT_EQ(account, ann);
  EXPECT_EQ(hh.WriteUserBack(account), 0);

  EXPECT_EQ(AccountPassword(*ann), c.after);
  const bool changed = c.line != nullptr;
  EXPECT_EQ(hh.databaseChanged(), changed);
  EXPECT_EQ(UsersFileWritten(), changed) << "users.dat is saved only after a change";
  EXPECT_EQ(Said("   Writing updated user database"), changed);
  if (changed) {
    EXPECT_TRUE(Said(c.line));
    // A second database loaded from disk shows that the password reached the file and not just the
    // account in memory.
    CUserMgr reread;
    ASSERT_EQ(reread.Load(base), kUserMgrOk);
    CUser* stored = nullptr;
    reread.FindById(0x1234, stored);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(AccountPassword(*stored), c.after);
  }
  EXPECT_EQ(model.password, c.onHandheld) << "the handheld's password is never written";
}

// The comparison runs over the handheld's length: when it reports 8 bytes that equal the account's
// first 8, the account keeps all its 32 and nothing is saved. A length of 0 is not treated that
// way; it removes the account's password.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordWriteBackTest,
    ::testing::Values(
        PasswordCase{"set", {}, kSecret, kSecret, "   Set user password of length = 32 on PC"},
        PasswordCase{"changed", kOther, kSecret, kSecret,
                     "   Set user password of length = 32 on PC"},
        PasswordCase{"removed", kSecret, {}, {}, "   Removed user password on the PC"},
        PasswordCase{"the same", kSecret, kSecret, kSecret, nullptr},
        PasswordCase{"the same over the handheld's shorter length", kSecret, kSecretStart, kSecret,
                     nullptr},
        PasswordCase{"none on either side", {}, {}, {}, nullptr}));

// The usual direction is reversed: with no id on the handheld, the account's id 700 stays and goes
// to the handheld along with the name. MatchUser is left out, as the record has neither name nor
// id to search by.
TEST_F(HandheldUserTest, AHandheldWithoutUserIdTakesTheAccountsNameAndId) {
  CUser* ann = Add("Ann Smith", 700, true);
  model.userName.clear();
  model.userId = 0;
  CHandheldUser& hh = ReadHandheld();
  ASSERT_TRUE(hh.HasNoUserId());
  EXPECT_EQ(hh.WriteUserBack(ann), 0);
  EXPECT_EQ(model.userName, "Ann Smith");
  EXPECT_EQ(model.userId, 700u);
  EXPECT_EQ(ann->GetId(), 700u);
  EXPECT_TRUE(Said("   Set user name on handheld"));
  EXPECT_TRUE(Said("   Set PC ID and last Tandry operation time on handheld"));
}

// The account's id 300 gives way to the handheld's 0x1234, which is possible because the account
// was not yet synchronised. Write-back also sets that flag, so from then on the same name with
// another id counts as a duplicate.
TEST_F(HandheldUserTest, AnUnsynchronisedAccountOfTheSameNameTakesTheHandheldsId) {
  CUser* ann = Add("Ann Smith", 300, false);
  SaveThenForget();
  CHandheldUser& hh = ReadHandheld();
  CUser* account = nullptr;
  ASSERT_EQ(hh.MatchUser(account), 0);
  ASSERT_EQ(hh.WriteUserBack(account), 0);
  EXPECT_EQ(ann->GetId(), 0x1234u);
  EXPECT_TRUE(ann->IsSynchronised());
  EXPECT_EQ(model.userId, 0x1234u);

  CUserMgr reread;
  ASSERT_EQ(reread.Load(base), kUserMgrOk);
  CUser* stored = nullptr;
  // Searched by name, because the id is what this test checks.
  reread.FindByName("Ann Smith", stored);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetId(), 0x1234u);
  EXPECT_TRUE(stored->IsSynchronised());
}

// MatchUser puts the new name into the record; WriteUserBack then carries it to the handheld.
TEST_F(HandheldUserTest, AHandheldKnownByIdTakesThePcsName) {
  Add("Annie", 0x1234, true);
  CHandheldUser& hh = ReadHandheld();
  CUser* account = nullptr;
  ASSERT_EQ(hh.MatchUser(account), 0);
  ASSERT_EQ(hh.WriteUserBack(account), 0);
  EXPECT_EQ(model.userName, "Annie");
  EXPECT_EQ(model.userId, 0x1234u);
}

// WriteUserBack gets Ann directly, since MatchUser would choose Bob, who holds 0x1234. Giving Ann
// that id would leave two accounts with the same one, so she keeps 300 and the handheld changes
// instead.
TEST_F(HandheldUserTest, NoAccountIsGivenAnIdAnotherAccountHolds) {
  CUser* ann = Add("Ann Smith", 300, false);
  CUser* bob = Add("Bob Jones", 0x1234, true);
  CHandheldUser& hh = ReadHandheld();
  ASSERT_EQ(hh.WriteUserBack(ann), 0);
  EXPECT_EQ(ann->GetId(), 300u);
  EXPECT_EQ(bob->GetId(), 0x1234u);
  // The handheld is bound to the account it was synchronised with.
  EXPECT_EQ(model.userId, 300u);
}

// A profile takes neither id, password nor synchronised flag from the handheld, and the handheld
// keeps its own name and id. The cleared flag alone does not make a profile: "Ann Smith" with id
// 300 is unsynchronised too, yet is bound to the handheld.
TEST_F(HandheldUserTest, AProfileIsOnlyStamped) {
  CUser* team = Add("Sales Team", 7, false);
  SaveThenForget();
  model.password = kSecret;
  CHandheldUser& hh = ReadHandheld();
  ASSERT_EQ(hh.WriteUserBack(team), 0);
  EXPECT_FALSE(team->IsSynchronised());
  EXPECT_EQ(team->GetPasswordLength(), 0);
  EXPECT_EQ(team->GetId(), 7u);
  EXPECT_FALSE(UsersFileWritten());
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(model.userName, "Ann Smith");
  EXPECT_EQ(model.userId, 0x1234u);
  uint32_t pc = 0;
  // Nothing was stored in the registry beforehand, so finding an identifier shows that stamping
  // chose one for a profile as well.
  ASSERT_EQ(GetPcIdentifier(&pc), CONDREG_OK);
  EXPECT_EQ(model.lastSyncPcId, pc);
  EXPECT_GE(model.lastSync.year, 2025);
}

// With 4242 already in the registry no new identifier is drawn, and the handheld's 17 is replaced.
// The year check shows only that a current time was written; it needs a system clock that is not
// set before 2025.
TEST_F(HandheldUserTest, WriteBackStampsThisPcAndTheTime) {
  ASSERT_EQ(SetPcIdentifier(4242), CONDREG_OK);
  CUser* ann = Add("Ann Smith", 0x1234, true);
  model.lastSyncPcId = 17;
  CHandheldUser& hh = ReadHandheld();
  ASSERT_EQ(hh.WriteUserBack(ann), 0);
  EXPECT_EQ(model.lastSyncPcId, 4242u);
  EXPECT_GE(model.lastSync.year, 2025);
}

TEST_F(HandheldUserTest, WriteBackNeedsAnAccountAndARecord) {
  CUser* ann = Add("Ann Smith", 0x1234, true);
  // This record is tried before any session is open, so the refusal cannot depend on the handheld.
  CHandheldUser unread(users);
  EXPECT_EQ(unread.WriteUserBack(ann), -1);
  CHandheldUser& hh = ReadHandheld();
  // Counted after ReadHandheld, because reading the record sends requests of its own.
  const size_t sent = layer.Requests().size();
  EXPECT_EQ(hh.WriteUserBack(nullptr), -1);
  EXPECT_EQ(layer.Requests().size(), sent) << "nothing written to the handheld";
}

}  // namespace
}  // namespace identitytest
