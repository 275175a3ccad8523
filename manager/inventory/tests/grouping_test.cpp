// Sorting the list into groups: one for each application by creator, the
// backup group, the flash-ROM grouping, the hand-over of unserved backups, and
// groups of more databases than a run record has name slots.
#include <gmock/gmock.h>

#include "manager/inventory/tests/inventory_test_support.h"

namespace inventorytest {
namespace {

using inventory::GROUP_DONE;
using inventory::GROUP_FAILED;
using inventory::GROUP_HANDED_TO_BACKUP;
using inventory::GROUP_PENDING;
using inventory::kBackupGroupKey;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kTodo = 0x746F646F;   // 'todo'
constexpr uint32_t kMail = 0x6D61696C;   // 'mail'
constexpr uint32_t kPrefs = 0x73707266;  // 'sprf'

std::vector<uint32_t> Keys(const CHandheldDbInventory& inv) {
  std::vector<uint32_t> keys;
  for (int32_t i = 0; i < inv.GroupCount(); ++i) keys.push_back(inv.GetGroup(i)->key());
  return keys;
}

class GroupingTest : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    model.listEntriesPerReply = 3;
    // ROM: the built-in applications.
    model.AddDatabase(Db("Memo Pad", kAppl, kMemo, true));
    model.AddDatabase(Db("To Do List", kAppl, kTodo, true));
    model.AddDatabase(Db("Hidden", kAppl, kMail, true, 0, kNoSync));
    // RAM: their data, an application installed later, and the rest.
    model.AddDatabase(Db("MemoDB", kData, kMemo, false, kBackup));
    model.AddDatabase(Db("Memo Pad 2", kAppl, kMemo, false, kBackup));  // second 'memo' app
    model.AddDatabase(Db("MemoArchive", kData, kMemo));
    model.AddDatabase(Db("ToDoDB", kData, kTodo, false, kBackup));
    model.AddDatabase(Db("Orphan", kData, kAddr));  // no app, no backup bit
    model.AddDatabase(Db("OrphanSaved", kData, kAddr, false, kBackup));
    model.AddDatabase(Db("MailDB", kData, kMail, false, kBackup));  // its app takes no part
    model.AddDatabase(Db("Saved Prefs", kPrefs, 0x70737973, false, kBackup));
    model.AddDatabase(Db("NoSyncDB", kData, kTodo, false, kBackup, kNoSync));
  }
};

TEST_F(GroupingTest, ApplicationsGetGroupsInListOrderThenTheBackupGroup) {
  CHandheldDbInventory& inv = Grouped();
  EXPECT_THAT(Keys(inv), ElementsAre(kMemo, kTodo, kMemo, kBackupGroupKey));
  for (int32_t i = 0; i < inv.GroupCount(); ++i)
    EXPECT_EQ(inv.GetGroup(i)->status(), GROUP_PENDING);

  // Only the first 'memo' group gets the data and is found.
  EXPECT_EQ(inv.FindGroup(kMemo), inv.GetGroup(0));
  EXPECT_THAT(Names(inv.GetGroup(0)), ElementsAre("MemoDB", "MemoArchive"));
  EXPECT_THAT(Names(inv.GetGroup(2)), IsEmpty());
  EXPECT_THAT(Names(inv.FindGroup(kTodo)), ElementsAre("ToDoDB"));
  // An application with the backup bit, data without an application, data
  // of an application that takes no part, and other types with the bit.
  EXPECT_THAT(Names(inv.FindGroup(kBackupGroupKey)),
              ElementsAre("Memo Pad 2", "OrphanSaved", "MailDB", "Saved Prefs"));
  EXPECT_EQ(inv.FindGroup(kMail), nullptr);
  EXPECT_EQ(inv.FindGroup(kAddr), nullptr);
}

TEST_F(GroupingTest, GroupsPointIntoTheInventorysList) {
  CHandheldDbInventory& inv = Grouped();
  const DatabaseListEntry* first = &inv.list().front();
  const DatabaseListEntry* end = first + inv.list().size();
  for (int32_t g = 0; g < inv.GroupCount(); ++g) {
    for (const DatabaseListEntry* e : inv.GetGroup(g)->Entries()) {
      EXPECT_TRUE(e >= first && e < end);
    }
  }
  EXPECT_STREQ(inv.FindGroup(kTodo)->GetEntry(0)->name, "ToDoDB");
  EXPECT_EQ(inv.FindGroup(kTodo)->GetEntry(1), nullptr);
  EXPECT_EQ(inv.FindGroup(kTodo)->GetEntry(-1), nullptr);
  EXPECT_EQ(inv.GetGroup(4), nullptr);
  EXPECT_EQ(inv.GetGroup(-1), nullptr);
}

TEST_F(GroupingTest, GroupingNeedsTheList) {
  CHandheldDbInventory inv(host);
  EXPECT_FALSE(inv.GroupByApplication());
  EXPECT_FALSE(inv.GroupForFlash());
  EXPECT_EQ(inv.GroupCount(), 0);
}

TEST_F(GroupingTest, GroupsAddedAfterTheGroupingComeLastAndPending) {
  CHandheldDbInventory& inv = Grouped();
  EXPECT_TRUE(inv.AddGroup(0));
  EXPECT_TRUE(inv.AddGroup(kBackupGroupKey));
  EXPECT_THAT(Keys(inv), ElementsAre(kMemo, kTodo, kMemo, kBackupGroupKey, 0u, kBackupGroupKey));
  EXPECT_EQ(inv.GetGroup(4)->status(), GROUP_PENDING);
  EXPECT_EQ(inv.FindGroup(kBackupGroupKey), inv.GetGroup(3));
}

TEST_F(GroupingTest, UnservedGroupsHandTheirBackupsToTheBackupGroup) {
  // An application of creator 0 on the handheld makes a group keyed 0 before
  // the install conduit's own; the first groups keyed 0 and 1 are left alone.
  model.AddDatabase(Db("Zero", kAppl, 0, true));
  model.AddDatabase(Db("One", kAppl, 1, true));
  model.AddDatabase(Db("Later", kAppl, 0x6C617465, true));
  model.AddDatabase(Db("ZeroDB", kData, 0, false, kBackup));
  model.AddDatabase(Db("OneDB", kData, 1, false, kBackup));
  model.AddDatabase(Db("LaterDB", kData, 0x6C617465, false, kBackup));
  model.AddDatabase(Db("LaterCache", kData, 0x6C617465));
  CHandheldDbInventory& inv = Grouped();
  ASSERT_TRUE(inv.AddGroup(0));  // the install conduit's, after the grouping
  ASSERT_THAT(Keys(inv),
              ElementsAre(kMemo, kTodo, 0u, 1u, 0x6C617465u, kMemo, kBackupGroupKey, 0u));
  inv.GetGroup(inv.GroupCount() - 1)->AddEntry(inv.FindGroup(0)->GetEntry(0));

  inv.FindGroup(kMemo)->SetStatus(GROUP_DONE);    // its conduit ran
  inv.FindGroup(kTodo)->SetStatus(GROUP_FAILED);  // its conduit failed
  inv.HandBackupsToOthers();

  // The second 'memo' group had none; 'Later' had no conduit: its backup
  // database goes over, its cache does not.
  EXPECT_THAT(
      Names(inv.FindGroup(kBackupGroupKey)),
      ElementsAre("Memo Pad 2", "OrphanSaved", "MailDB", "Saved Prefs", "LaterDB", "ZeroDB"));
  EXPECT_EQ(inv.FindGroup(kMemo)->status(), GROUP_DONE);
  EXPECT_EQ(inv.FindGroup(kTodo)->status(), GROUP_FAILED);
  EXPECT_EQ(inv.GetGroup(5)->status(), GROUP_HANDED_TO_BACKUP);
  EXPECT_EQ(inv.FindGroup(0x6C617465)->status(), GROUP_HANDED_TO_BACKUP);
  EXPECT_THAT(Names(inv.FindGroup(0x6C617465)), ElementsAre("LaterDB", "LaterCache"));
  EXPECT_EQ(inv.FindGroup(0)->status(), GROUP_PENDING);
  EXPECT_EQ(inv.FindGroup(1)->status(), GROUP_PENDING);
  EXPECT_EQ(inv.GetGroup(inv.GroupCount() - 1)->status(), GROUP_HANDED_TO_BACKUP);
  EXPECT_EQ(inv.FindGroup(kBackupGroupKey)->status(), GROUP_PENDING);

  // Only pending groups give: a second call hands nothing again.
  inv.HandBackupsToOthers();
  EXPECT_EQ(inv.FindGroup(kBackupGroupKey)->EntryCount(), 6);
}

TEST_F(GroupingTest, AGroupDoesNotTakeItsOwnBackups) {
  CHandheldDbInventory& inv = Grouped();
  CDbGroup* backup = inv.FindGroup(kBackupGroupKey);
  EXPECT_FALSE(backup->AddBackupEntries(*backup));
  EXPECT_EQ(backup->EntryCount(), 4);
  EXPECT_TRUE(backup->AddBackupEntries(*inv.FindGroup(kMemo)));
  EXPECT_THAT(Names(backup),
              ElementsAre("Memo Pad 2", "OrphanSaved", "MailDB", "Saved Prefs", "MemoDB"));
}

TEST_F(GroupingTest, ApplicationWithTheBackupGroupsKeyGetsNoGroup) {
  model.AddDatabase(Db("Rogue", kAppl, kBackupGroupKey, true));
  model.AddDatabase(Db("RogueFlash", kAppl, inventory::kFlashGroupKey, true));
  model.AddDatabase(Db("RogueDB", kData, kBackupGroupKey));  // no backup bit
  CHandheldDbInventory& inv = Grouped();
  EXPECT_THAT(Keys(inv), ElementsAre(kMemo, kTodo, kMemo, kBackupGroupKey));
  EXPECT_THAT(Names(inv.FindGroup(kBackupGroupKey)),
              ElementsAre("Memo Pad 2", "OrphanSaved", "MailDB", "Saved Prefs"));
  EXPECT_THAT(LogTexts(),
              ElementsAre("The application \"Rogue\" on the handheld has the creator FFFFFFFF, "
                          "which the manager keeps for its own groups; no conduit runs for it.",
                          "The application \"RogueFlash\" on the handheld has the creator "
                          "FFFFFFFE, which the manager keeps for its own groups; no conduit "
                          "runs for it."));
}

TEST_F(GroupingTest, MoreThanThirtyTwoDatabasesStayInTheirGroup) {
  for (int i = 0; i < 40; ++i) {
    model.AddDatabase(Db("Note" + std::to_string(i), kData, kTodo, false, kBackup));
  }
  CHandheldDbInventory& inv = Grouped();
  const CDbGroup* todo = inv.FindGroup(kTodo);
  ASSERT_EQ(todo->EntryCount(), 41);
  ASSERT_EQ(todo->Slots().size(), CDbGroup::kNameSlots);
  EXPECT_STREQ(todo->Slots()[0]->name, "ToDoDB");
  EXPECT_STREQ(todo->Slots()[31]->name, "Note30");
  EXPECT_STREQ(todo->Entries()[40]->name, "Note39");
  for (size_t i = 0; i < todo->Slots().size(); ++i) EXPECT_EQ(todo->Slots()[i], todo->Entries()[i]);

  // Handed over, all of them reach the backup group.
  inv.HandBackupsToOthers();
  EXPECT_EQ(inv.FindGroup(kBackupGroupKey)->EntryCount(), 4 + 1 + 41);
  EXPECT_EQ(inv.FindGroup(kMemo)->Slots().size(), 2u);
}

}  // namespace
}  // namespace inventorytest
