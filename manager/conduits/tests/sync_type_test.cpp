// The sync type of a run, from preferences, the handheld and the default.
#include <optional>

#include "conduits_test_support.h"
#include "manager/identity/tests/identity_test_support.h"
#include "suite/condreg/condreg.h"

namespace conduitstest {
namespace {

// Preferences are stored under this creator and looked up by the entry's creator, so both sides
// have to use the same one.
constexpr uint32_t kCreator = FourCharCode('t', 'e', 's', 't');
constexpr uint32_t kThisPc = 100;
constexpr uint32_t kOtherPc = 200;

class SyncTypeTest : public ConduitTestOf<identitytest::HandheldUserTest> {
 protected:
  // The handheld as read in a session: its user id and its last-sync PC.
  CHandheldUser& Handheld(uint32_t userId, uint32_t lastSyncPc) {
    // The PC's own id is set along with the model before the handheld is read, as the choice
    // compares it with the last-sync PC.
    EXPECT_EQ(SetPcIdentifier(kThisPc), CONDREG_OK);
    model.userId = userId;
    model.lastSyncPcId = lastSyncPc;
    return ReadHandheld();
  }
  // An entry whose conduit answered defaultType when it was validated.
  template <typename Entry = CConduitDLL>
  std::unique_ptr<Entry> EntryWithDefault(std::optional<int32_t> defaultType) {
    auto entry = std::make_unique<Entry>(&list, 0);
    entry->SetCreator(kCreator);
    if (defaultType) {
      // Has to be set before the validation, which asks the conduit for its default; the entry
      // keeps that first answer.
      env.Set("TCOND_DEFAULT", std::to_string(*defaultType));
      entry->SetFileName("normcond.so");
      EXPECT_EQ(list.ValidateConduitEntry(*entry), 0);
    }
    return entry;
  }
  static void Prefer(CUser* account, std::optional<int32_t> temporary,
                     std::optional<int32_t> permanent) {
    // An absent value stores nothing, which differs from storing 0: that is a real preference,
    // synchronize.
    if (temporary) account->SetTemporaryPreference(kCreator, *temporary);
    if (permanent) account->SetPermanentPreference(kCreator, *permanent);
  }
};

// The numbers come from two scales. temporary and permanent are actions, where 0 synchronizes, 1
// lets the desktop overwrite, 2 the handheld, and 3 does nothing. defaultType and expected are
// sync types, where 0 is fast, 1 slow, 3 desktop overwrites and 6 do nothing. chosen is what
// ChooseSyncType returns.
struct Case {
  const char* what;
  uint32_t accountId;
  std::optional<int32_t> temporary, permanent;
  int32_t defaultType;
  uint32_t handheldId, lastSyncPc;
  int32_t expected;
  bool chosen;
};

// The sources are tried in order: temporary preference, permanent preference, profile account,
// missing handheld id, then the conduit's default. An account with temporary 1 and permanent 2
// therefore gets desktop overwrites. Do nothing can be a valid choice that returns true, while an
// unknown action such as 9 gives the same type but returns false.
TEST_F(SyncTypeTest, SyncEntry) {
  const Case cases[] = {
      {"temporary synchronize, this PC", 300, 0, {}, 6, 0x1234, kThisPc, SYNC_FAST, true},
      {"temporary synchronize, another PC", 300, 0, {}, 6, 0x1234, kOtherPc, SYNC_SLOW, true},
      {"temporary desktop overwrites", 300, 1, 2, 0, 0x1234, kThisPc, SYNC_DESKTOP_OVERWRITES,
       true},
      {"temporary handheld overwrites",
       300,
       2,
       {},
       0,
       0x1234,
       kThisPc,
       SYNC_HANDHELD_OVERWRITES,
       true},
      {"temporary do nothing", 300, 3, {}, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, true},
      {"temporary unknown action", 300, 9, {}, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"permanent synchronize, another PC", 300, {}, 0, 3, 0x1234, kOtherPc, SYNC_SLOW, true},
      {"permanent unknown action", 300, {}, 7, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"profile, default fast", 5, {}, {}, 0, 0x1234, kThisPc, SYNC_DESKTOP_OVERWRITES, true},
      {"profile, default slow", 255, {}, {}, 1, 0x1234, kThisPc, SYNC_DESKTOP_OVERWRITES, true},
      {"profile, default backup", 5, {}, {}, 5, 0x1234, kThisPc, SYNC_BACKUP, true},
      {"no handheld id, last-sync PC", 300, {}, {}, 0, 0, kOtherPc, SYNC_SLOW, true},
      {"no handheld id, last-sync PC, default do nothing",
       300,
       {},
       {},
       6,
       0,
       kThisPc,
       SYNC_SLOW,
       true},
      {"no handheld id, no last-sync PC", 300, {}, {}, 0, 0, 0, SYNC_FAST, true},
      {"default fast, this PC", 300, {}, {}, 0, 0x1234, kThisPc, SYNC_FAST, true},
      {"default fast, another PC", 300, {}, {}, 0, 0x1234, kOtherPc, SYNC_SLOW, true},
      {"default slow, this PC", 300, {}, {}, 1, 0x1234, kThisPc, SYNC_FAST, true},
      {"default do nothing", 300, {}, {}, 6, 0x1234, kOtherPc, SYNC_DO_NOTHING, true},
  };
  // Synchronize, and a default of fast or slow, turn into fast when the last sync was with this PC
  // (100) and slow when it was another (200). So a default of slow on this PC ends as fast, while
  // do nothing is kept. Profile accounts, here ids 5 and 255, turn fast or slow into desktop
  // overwrites but keep backup.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case brings its own handheld values, so the session is closed and the handheld is read
    // afresh.
    CloseSession();
    CHandheldUser& handheld = Handheld(c.handheldId, c.lastSyncPc);
    CUser* account = Add(std::string("User ") + c.what, c.accountId);
    Prefer(account, c.temporary, c.permanent);
    auto entry = EntryWithDefault(c.defaultType);
    // Set to zero after the preparation, so that it counts only what ChooseSyncType reports.
    usersChanged = 0;
    ConduitRunInfo run{};
    EXPECT_EQ(entry->ChooseSyncType(&handheld, account, &users, nullptr, &run), c.chosen);
    EXPECT_EQ(run.syncType, c.expected);
    int32_t action = 0;
    EXPECT_LT(account->FindTemporaryPreference(kCreator, action), 0) << "taken when used";
    // Using up a temporary preference alters the account, which must be reported once, even when
    // the action was unknown. A permanent one is only read.
    EXPECT_EQ(usersChanged, c.temporary ? 1 : 0);
    EXPECT_EQ(account->FindPermanentPreference(kCreator, action) >= 0, c.permanent.has_value());
    // Many cases share the id 300, so the account has to go before the next one is added.
    users.DeleteUser(c.accountId);
  }
}

TEST_F(SyncTypeTest, SyncEntryForAnAccountMadeInThisSession) {
  for (int32_t defaultType : {0, 1, 4}) {
    CloseSession();
    // Name and id differ on each pass, so each handheld gets a new account of its own.
    model.userName = "New " + std::to_string(defaultType);
    CHandheldUser& handheld = Handheld(0x4000 + defaultType, kThisPc);
    CUser* account = nullptr;
    ASSERT_TRUE(handheld.CreateAccountFromRecord(account));
    auto entry = EntryWithDefault(defaultType);
    ConduitRunInfo run{};
    EXPECT_TRUE(entry->ChooseSyncType(&handheld, account, &users, nullptr, &run));
    // A new account has no earlier sync to build on, so fast and slow both become handheld
    // overwrites. Other defaults stand, as install (4) shows.
    EXPECT_EQ(run.syncType, defaultType == 4 ? SYNC_INSTALL : SYNC_HANDHELD_OVERWRITES);
  }
}

// An install entry only asks whether it may run: do nothing stops it and returns false, unlike in
// a sync entry, and the other actions here mean install. Temporary 0 beats permanent 3, so that
// case installs. The ids 7 and 1 are profiles and get the profile variant.
TEST_F(SyncTypeTest, InstallEntry) {
  const Case cases[] = {
      {"temporary do nothing", 300, 3, {}, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"temporary synchronize", 300, 0, 3, 0, 0x1234, kThisPc, SYNC_INSTALL, true},
      {"permanent enabled", 300, {}, 1, 0, 0x1234, kThisPc, SYNC_INSTALL, true},
      {"permanent enabled, profile", 7, {}, 1, 0, 0x1234, kThisPc, SYNC_PROFILE_INSTALL, true},
      {"permanent do nothing, profile", 7, {}, 3, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"default install", 300, {}, {}, 0, 0x1234, kThisPc, SYNC_INSTALL, true},
      {"default install, profile", 1, {}, {}, 0, 0x1234, kThisPc, SYNC_PROFILE_INSTALL, true},
  };
  // One read serves all cases: the handheld columns are the same in each row, and the loop does
  // not use them or defaultType.
  ASSERT_TRUE(Handheld(0x1234, kThisPc).isRead());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUser* account = Add(std::string("User ") + c.what, c.accountId);
    Prefer(account, c.temporary, c.permanent);
    auto entry = EntryWithDefault<CInstallConduitDLL>(std::nullopt);  // the fallback: install
    ConduitRunInfo run{};
    EXPECT_EQ(entry->ChooseSyncType(user.get(), account, &users, nullptr, &run), c.chosen);
    EXPECT_EQ(run.syncType, c.expected);
    // The entry remembers the type as well, including do nothing after a refusal.
    EXPECT_EQ(entry->lastSyncType(), c.expected);
    int32_t action = 0;
    EXPECT_LT(account->FindTemporaryPreference(kCreator, action), 0);
    users.DeleteUser(c.accountId);
  }
}

TEST_F(SyncTypeTest, BackupEntry) {
  // A backup entry has its own reading of the actions: 1 gives install and 2 gives backup.
  // Synchronize has no meaning for it and fails like an unknown action.
  const Case cases[] = {
      // A failed choice must not leave the zeroed record's fast sync.
      {"permanent synchronize", 300, {}, 0, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"temporary unknown action", 300, 8, {}, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"permanent desktop overwrites", 300, {}, 1, 0, 0x1234, kThisPc, SYNC_INSTALL, true},
      {"temporary handheld overwrites", 300, 2, 1, 0, 0x1234, kThisPc, SYNC_BACKUP, true},
      {"permanent do nothing", 300, {}, 3, 0, 0x1234, kThisPc, SYNC_DO_NOTHING, false},
      {"no preference", 300, {}, {}, 0, 0x1234, kThisPc, SYNC_BACKUP, true},
  };
  ASSERT_TRUE(Handheld(0x1234, kThisPc).isRead());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUser* account = Add(std::string("User ") + c.what, c.accountId);
    Prefer(account, c.temporary, c.permanent);
    auto entry = EntryWithDefault<CBackupConduitDLL>(std::nullopt);  // the fallback: backup
    ConduitRunInfo run{};
    EXPECT_EQ(entry->ChooseSyncType(user.get(), account, &users, nullptr, &run), c.chosen);
    // Checked for failed choices too, since a caller that reads only the record must find do
    // nothing there.
    EXPECT_EQ(run.syncType, c.expected);
    users.DeleteUser(c.accountId);
  }
}

}  // namespace
}  // namespace conduitstest
