// A handheld whose list is not what it should be: names without their end,
// databases listed twice, more databases than it counted, a "more" flag that
// never ends. The inventory keeps what it can trust and says what it left out.
#include <gmock/gmock.h>

#include "manager/inventory/database_list.h"
#include "manager/inventory/tests/inventory_test_support.h"

namespace inventorytest {
namespace {

using ::testing::ElementsAre;

constexpr uint8_t kReadStorageInfo = 0x15;

class BadListTest : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    model.listEntriesPerReply = 3;
  }
  std::vector<std::string> ListNames() const {
    std::vector<std::string> names;
    for (const DatabaseListEntry& e : inv->list()) names.push_back(inventory::EntryName(e));
    return names;
  }
};

TEST_F(BadListTest, NameWithoutItsEndIsLeftOutAndSaidSo) {
  const std::string longName(40, 'N');  // the list entry carries its first 32 bytes, no NUL
  model.AddDatabase(Db("Tasks", kAppl, kMemo, true));
  model.AddDatabase(Db(longName, kData, kMemo, false, kBackup));
  model.AddDatabase(Db("MemoDB", kData, kMemo, false, kBackup));
  verbose = true;
  CHandheldDbInventory& inv = Grouped();

  EXPECT_THAT(ListNames(), ElementsAre("Tasks", "", "MemoDB"));
  EXPECT_EQ(+inv.list()[1].creator, 0u);
  EXPECT_THAT(Names(inv.FindGroup(kMemo)), ElementsAre("MemoDB"));
  EXPECT_THAT(Names(inv.FindGroup(inventory::kBackupGroupKey)), ::testing::IsEmpty());
  const std::vector<std::string> texts = LogTexts();
  // The listing shows the 32 bytes as they came; the error names them too.
  EXPECT_THAT(texts, ::testing::Contains("   " + longName.substr(0, 32) +
                                         " 0000 6D656D6F 01/01/1970 01/01/1970 0008"));
  EXPECT_THAT(
      texts, ::testing::Contains("The handheld listed a database whose name does not end within 32 "
                                 "characters (" +
                                 longName.substr(0, 32) + "); it is left out of this operation."));
}

TEST_F(BadListTest, DatabaseListedTwiceIsTakenOnce) {
  model.AddDatabase(Db("MemoPad", kAppl, kMemo, true));
  model.AddDatabase(Db("MemoDB", kData, kMemo, false, kBackup));
  model.AddDatabase(Db("Other", kData, kAddr, false, kBackup));
  model.AddDatabase(Db("MemoDB", kData, kMemo, false, kBackup));  // in another reply
  model.AddDatabase(Db("Other", kData, kAddr, false, kBackup));
  CHandheldDbInventory& inv = Grouped();

  EXPECT_THAT(ListNames(), ElementsAre("MemoPad", "MemoDB", "Other", "", ""));
  EXPECT_THAT(Names(inv.FindGroup(kMemo)), ElementsAre("MemoDB"));
  EXPECT_THAT(Names(inv.FindGroup(inventory::kBackupGroupKey)), ElementsAre("Other"));
  EXPECT_THAT(LogTexts(),
              ElementsAre("The handheld listed the database \"MemoDB\" more than once; the "
                          "repeat is left out.",
                          "The handheld listed the database \"Other\" more than once; the "
                          "repeat is left out."));
}

TEST_F(BadListTest, SameNameInRomAndRamIsNoRepeat) {
  // A RAM database may stand in for a ROM one of the same name.
  model.AddDatabase(Db("MemoPad", kAppl, kMemo, true));
  model.AddDatabase(Db("MemoPad", kAppl, kMemo, false, kBackup));
  CHandheldDbInventory& inv = Grouped();
  EXPECT_THAT(ListNames(), ElementsAre("MemoPad", "MemoPad"));
  EXPECT_THAT(Names(inv.FindGroup(inventory::kBackupGroupKey)), ElementsAre("MemoPad"));
  EXPECT_THAT(LogTexts(), ::testing::IsEmpty());
}

TEST_F(BadListTest, MoreDatabasesThanCountedFillOnlyTheCountedEntries) {
  for (int i = 0; i < 4; ++i) model.AddDatabase(Db("Rom" + std::to_string(i), kAppl, kMemo, true));
  for (int i = 0; i < 7; ++i) {
    model.AddDatabase(Db("Ram" + std::to_string(i), kData, kMemo, false, kBackup));
  }
  // The card information counts only the first ROM and the first two RAM
  // databases; the listings go on to all of them.
  answer = [this](const Bytes& request) {
    if (request.empty() || request[0] != kReadStorageInfo) return layer.Handle(request);
    std::vector<Database> all = model.databases;
    model.databases = {all[0], all[4], all[5]};
    handheld::Answer a = layer.Handle(request);
    model.databases = all;
    return a;
  };
  Start();
  transport->exactBuffers = true;
  inv = std::make_unique<CHandheldDbInventory>(host);
  ASSERT_EQ(inv->ReadList(), 0);
  EXPECT_THAT(ListNames(), ElementsAre("Rom0", "Ram0", "Ram1"));
}

class EndlessMoreTest : public BadListTest,
                        public ::testing::WithParamInterface<Model::ListQuirk> {};

TEST_P(EndlessMoreTest, ListingEnds) {
  model.listQuirk = GetParam();
  model.listEntriesPerReply = 2;
  for (int i = 0; i < 3; ++i) model.AddDatabase(Db("Rom" + std::to_string(i), kAppl, kMemo, true));
  for (int i = 0; i < 5; ++i) {
    model.AddDatabase(Db("Ram" + std::to_string(i), kData, kMemo, false, kBackup));
  }
  CHandheldDbInventory& inv = Grouped();
  EXPECT_THAT(ListNames(),
              ElementsAre("Rom0", "Rom1", "Rom2", "Ram0", "Ram1", "Ram2", "Ram3", "Ram4"));
  EXPECT_EQ(inv.FindGroup(kMemo)->EntryCount(), 5);
  EXPECT_LT(transport->sent.size() - sentAtStart, 20u);
}

INSTANTIATE_TEST_SUITE_P(Quirks, EndlessMoreTest,
                         ::testing::Values(Model::ListQuirk::kAlwaysMore,
                                           Model::ListQuirk::kRepeatLast));

}  // namespace
}  // namespace inventorytest
