// The record's own operations: its name and id, what it says about the
// handheld, this PC's stamp, and new accounts made from it.
#include <string>

#include "manager/identity/pc_identity.h"
#include "manager/identity/tests/identity_test_support.h"
#include "platform/files/atomic_file.h"
#include "suite/condreg/condreg.h"
#include "tests/handheld/user/handheld_password.h"

namespace identitytest {
namespace {

TEST_F(HandheldUserTest, NamesOfOneTo63CharactersAndNonzeroIdsAreTaken) {
  CHandheldUser& hh = ReadHandheld();
  struct Case {
    std::string name;
    bool taken;
  };
  // The cases share one record and run in order, so a refused name is checked against the last one
  // taken: 64 times 'y' must leave the 63 times 'x' in place. The name with a NUL inside needs its
  // explicit length of 9; without it the string would end at "Ann" and be a valid name.
  for (const Case& c :
       {Case{"B", true}, Case{std::string(63, 'x'), true}, Case{std::string(64, 'y'), false},
        Case{"", false}, Case{std::string("Ann\0Smith", 9), false}}) {
    const std::string before = hh.GetUserName();
    EXPECT_EQ(hh.SetName(c.name), c.taken) << c.name.size();
    const std::string now = c.taken ? c.name : before;
    EXPECT_EQ(hh.GetUserName(), now);
    // The stored length includes the terminating NUL, so the longest name, 63 characters, gives
    // 64.
    EXPECT_EQ(hh.record().userNameLength, now.size() + 1);
    EXPECT_EQ(hh.record().userName[now.size()], '\0');
  }
  // Zero is refused because it stands for a handheld without a user id; the id read before stays.
  EXPECT_FALSE(hh.SetUserId(0));
  EXPECT_EQ(hh.userId(), 0x1234u);
  EXPECT_TRUE(hh.SetUserId(99));
  EXPECT_EQ(hh.userId(), 99u);
}

TEST_F(HandheldUserTest, ARecordNotReadTakesNothingAndTellsNothing) {
  CHandheldUser hh(users);
  EXPECT_FALSE(hh.isRead());
  EXPECT_FALSE(hh.SetName("Ann"));
  EXPECT_FALSE(hh.SetUserId(5));
  EXPECT_FALSE(hh.StampPcId());
  EXPECT_FALSE(hh.StampSyncTime());
  EXPECT_FALSE(hh.HasNoUserId());
  EXPECT_FALSE(hh.HasProfileData());
  EXPECT_FALSE(hh.IsLastSyncPC());
  EXPECT_EQ(hh.GetPassword(), nullptr);
  CUser* account = nullptr;
  EXPECT_FALSE(hh.CreateAccountFromRecord(account));
  EXPECT_EQ(account, nullptr);
  // StampPcId has to fail before it asks for an identifier, or the registry would now hold a new
  // one.
  uint32_t pc = 0;
  EXPECT_EQ(GetPcIdentifier(&pc), CONDREG_NOT_FOUND) << "no identifier made for nothing";
}

// Profile data needs both signs at once: no user id and a last-sync PC. Of the four combinations
// only user id 0 with PC 9 has them; 0 with 0 is a handheld without either.
TEST_F(HandheldUserTest, WhatTheRecordSaysAboutTheHandheld) {
  struct Case {
    uint32_t userId, lastPc;
    bool noUserId, profileData;
  };
  for (const Case& c : {Case{0x1234, 0, false, false}, Case{0x1234, 9, false, false},
                        Case{0, 0, true, false}, Case{0, 9, true, true}}) {
    model.userId = c.userId;
    model.lastSyncPcId = c.lastPc;
    CHandheldUser& hh = ReadHandheld();
    EXPECT_EQ(hh.HasNoUserId(), c.noUserId) << c.userId << ' ' << c.lastPc;
    EXPECT_EQ(hh.HasProfileData(), c.profileData) << c.userId << ' ' << c.lastPc;
    // The next ReadHandheld opens a session of its own and replaces the fixture's user object, so
    // hh must not be used after this round.
    CloseSession();
  }
}

TEST_F(HandheldUserTest, ThePasswordIsThereOnlyWhenTheHandheldHasOne) {
  {
    CHandheldUser& hh = ReadHandheld();
    EXPECT_EQ(hh.GetPassword(), nullptr);
    CloseSession();
  }
  // The simulated handheld is changed between two sessions, and the second ReadHandheld makes a
  // new record from it.
  model.password = handheld::HandheldPassword("secret");
  CHandheldUser& hh = ReadHandheld();
  ASSERT_NE(hh.GetPassword(), nullptr);
  EXPECT_EQ(handheld::Bytes(hh.GetPassword(), hh.GetPassword() + 32), model.password);
}

// A missing identifier on either side counts as a match: registry none and handheld 77 gives true.
// Only two known, differing ones, such as 77 and 78, give false.
TEST_F(HandheldUserTest, IsLastSyncPcComparesOnlyWhenBothSidesHaveAnId) {
  struct Case {
    uint32_t pc;  // 0: none in the registry
    uint32_t handheld;
    bool last;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 77, true}, Case{77, 0, true}, Case{77, 77, true},
                        Case{77, 78, false}}) {
    // The table's 0 is translated to the registry's own value for "none" before it is stored.
    ASSERT_EQ(SetPcIdentifier(c.pc == 0 ? CONDREG_NO_PC_IDENTIFIER : c.pc), CONDREG_OK);
    model.lastSyncPcId = c.handheld;
    CHandheldUser& hh = ReadHandheld();
    EXPECT_EQ(hh.IsLastSyncPC(), c.last) << c.pc << ' ' << c.handheld;
    CloseSession();
  }
}

TEST_F(HandheldUserTest, StampingWithoutAnIdentifierStoresANonzeroOneOnce) {
  uint32_t pc = 0;
  ASSERT_EQ(GetPcIdentifier(&pc), CONDREG_NOT_FOUND);
  CHandheldUser& hh = ReadHandheld();
  ASSERT_TRUE(hh.StampPcId());
  ASSERT_EQ(GetPcIdentifier(&pc), CONDREG_OK);
  EXPECT_NE(pc, 0u);
  EXPECT_LE(pc, 32767u);
  EXPECT_EQ(hh.record().lastSyncPcId, pc);

  // The second stamp finds the identifier stored by the first and must not draw another, or the
  // handheld would seem to have met a different PC.
  ASSERT_TRUE(hh.StampPcId());
  uint32_t again = 0;
  ASSERT_EQ(GetPcIdentifier(&again), CONDREG_OK);
  EXPECT_EQ(again, pc) << "chosen once, then kept";
  EXPECT_EQ(hh.record().lastSyncPcId, pc);
}

TEST_F(HandheldUserTest, ANewAccountTakesTheRecordsNameAndId) {
  CHandheldUser& hh = ReadHandheld();
  CUser* account = nullptr;
  EXPECT_TRUE(hh.CreateAccountFromRecord(account));
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->GetName(), "Ann Smith");
  EXPECT_EQ(account->GetId(), 0x1234u);
  EXPECT_TRUE(std::filesystem::is_directory(base + account->GetDirectory()));
  EXPECT_TRUE(hh.accountCreated());
  EXPECT_TRUE(hh.databaseChanged());
  CUser* found = nullptr;
  // Looking the id up again shows that the returned pointer is the database's own object and not a
  // copy.
  users.FindById(0x1234, found);
  EXPECT_EQ(found, account);
}

// This relies on "SmithA" being the folder name the database picks for "Ann Smith". Under another
// naming rule the folder could be made and the test would fail.
TEST_F(HandheldUserTest, AnAccountWhoseFolderCannotBeMadeIsNotCreated) {
  // The folder's name is taken by a file.
  ASSERT_TRUE(platform::WriteFileAtomic(base + "SmithA", "x"));
  CHandheldUser& hh = ReadHandheld();
  CUser* account = reinterpret_cast<CUser*>(1);
  EXPECT_FALSE(hh.CreateAccountFromRecord(account));
  EXPECT_EQ(account, nullptr);
  EXPECT_FALSE(hh.accountCreated());
  EXPECT_FALSE(hh.databaseChanged());
  CUser* first = nullptr;
  // An empty database shows that the failed creation leaves no half-made account behind.
  EXPECT_EQ(users.GetFirst(first), kUserMgrEmpty);
}

}  // namespace
}  // namespace identitytest
