// Reading the handheld's database list: ROM then RAM over several replies,
// flash-ROM mode, the verbose listing, and a list read that fails.
#include "manager/inventory/database_list.h"

#include <gmock/gmock.h>

#include "manager/inventory/tests/inventory_test_support.h"

namespace inventorytest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first byte of a request is its command, which Sent compares with these.
constexpr uint8_t kReadStorageInfo = 0x15;
constexpr uint8_t kReadDBList = 0x16;

class DatabaseListTest : public InventoryTest {
 protected:
  // Three ROM databases, then five RAM ones. The tests rely on these positions (MemoDB at 3,
  // Unsaved at 7) and on two entries a reply, which fixes the number each command has for the
  // fault tests.
  void SetUp() override {
    InventoryTest::SetUp();
    model.listEntriesPerReply = 2;
    model.AddDatabase(Db("MemoPad", kAppl, kMemo, true));
    model.AddDatabase(Db("Address", kAppl, kAddr, true));
    model.AddDatabase(Db("Datebook", kAppl, kDate, true));
    model.AddDatabase(Db("MemoDB", kData, kMemo, false, kBackup));
    model.AddDatabase(Db("AddressDB", kData, kAddr, false, kBackup));
    model.AddDatabase(Db("DatebookDB", kData, kDate, false, kBackup));
    model.AddDatabase(Db("Saved Prefs", 0x73707266, 0x70737973, false, kBackup));
    model.AddDatabase(Db("Unsaved", 0x73707266, 0x70737973, false, 0, kNoSync));
  }
  static std::vector<std::string> ListNames(const CHandheldDbInventory& inv) {
    std::vector<std::string> names;
    for (const DatabaseListEntry& e : inv.list()) names.push_back(inventory::EntryName(e));
    return names;
  }
};

TEST_F(DatabaseListTest, RomThenRamOverSeveralReplies) {
  CHandheldDbInventory& inv = ReadInventory();
  EXPECT_TRUE(inv.listRead());
  EXPECT_THAT(ListNames(inv), ElementsAre("MemoPad", "Address", "Datebook", "MemoDB", "AddressDB",
                                          "DatebookDB", "Saved Prefs", "Unsaved"));
  // Two entries a reply: two ROM requests, three RAM requests.
  EXPECT_EQ(Sent(kReadStorageInfo), 1u);
  EXPECT_EQ(Sent(kReadDBList), 5u);
  for (int i = 0; i < inv.EntryCount(); ++i) {
    const DatabaseListEntry& e = inv.list()[static_cast<size_t>(i)];
    EXPECT_EQ((e.miscFlags & 0x40) != 0, i >= 3) << i;  // the RAM listing's mark
  }
  EXPECT_EQ(+inv.list()[3].creator, kMemo);
  EXPECT_EQ(+inv.list()[3].attributes, kBackup);
  // Two marks together: 0x80 is the no-sync bit SetUp gave Unsaved, 0x40 the one every RAM entry
  // gets.
  EXPECT_EQ(+inv.list()[7].miscFlags, 0xC0u);
}

TEST_F(DatabaseListTest, FlashRomModeListsOnlyRam) {
  // The host's callback reads this member when it is called, so setting it before the read is
  // enough.
  flash = true;
  CHandheldDbInventory& inv = ReadInventory();
  EXPECT_THAT(ListNames(inv),
              ElementsAre("MemoDB", "AddressDB", "DatebookDB", "Saved Prefs", "Unsaved"));
  // Starting at sentAtStart skips the requests that opened the session.
  for (size_t i = sentAtStart; i < transport->sent.size(); ++i) {
    const Bytes& r = transport->sent[i];
    // ReadDBList's argument starts with its flags: 0x80 RAM, 0x40 ROM.
    if (r[0] == kReadDBList) {
      EXPECT_EQ(r[4] & 0xC0, 0x80) << i;
    }
  }

  ASSERT_TRUE(inv.GroupForFlash());
  ASSERT_EQ(inv.GroupCount(), 2);
  EXPECT_EQ(inv.GetGroup(0)->key(), inventory::kFlashGroupKey);
  EXPECT_EQ(inv.GetGroup(0)->EntryCount(), 0);
  EXPECT_EQ(inv.GetGroup(1)->key(), inventory::kBackupGroupKey);
  // Every RAM database with a name that takes part in a sync, backup bit or not.
  EXPECT_THAT(Names(inv.FindGroup(inventory::kBackupGroupKey)),
              ElementsAre("MemoDB", "AddressDB", "DatebookDB", "Saved Prefs"));
}

TEST_F(DatabaseListTest, VerboseSwitchListsEachListing) {
  model.databases.clear();
  Database memo = Db("MemoDB", kData, kMemo, false, 0x0048);
  memo.version = 3;
  memo.created = {2003, 2, 14, 9, 30, 0};
  // One second before midnight: the date in the log must still be 11/30. The fixture sets TZ to
  // UTC so that the machine's zone cannot shift it.
  memo.modified = {2026, 11, 30, 23, 59, 59};
  model.AddDatabase(memo);
  Database rom = Db("MemoPad", kAppl, kMemo, true, 0x0001);
  rom.version = 0x0102;
  rom.created = {1999, 12, 31, 0, 0, 0};
  rom.modified = {2000, 1, 1, 0, 0, 0};
  // Added after the RAM database but expected first in the log, since the ROM listing is read
  // first.
  model.AddDatabase(rom);

  verbose = true;
  ReadInventory();
  EXPECT_THAT(LogTexts(),
              ElementsAre("ROM Listing",
                          "   MemoPad                          0102 6D656D6F 12/31/1999 "
                          "01/01/2000 0001",
                          "RAM Listing",
                          "   MemoDB                           0003 6D656D6F 02/14/2003 "
                          "11/30/2026 0048"));
  for (const tdlog::Line& line : log) EXPECT_EQ(line.flag, 0);
}

TEST_F(DatabaseListTest, WithoutVerboseNothingIsLogged) {
  ReadInventory();
  EXPECT_THAT(LogTexts(), IsEmpty());
}

TEST_F(DatabaseListTest, HandheldEndingAListingEarlyLeavesZeroEntriesAtTheEnd) {
  // "Not found" on the second ROM request ends the ROM listing after two.
  Start();
  // FaultAt adds the command count taken by Start, so Start has to run before it. ReadInventory
  // would call Start again and move that count, hence the inventory made by hand below.
  FaultAt(Fault::Error(3, handheld::kErrNotFound));
  CHandheldDbInventory inv(host);
  ASSERT_EQ(inv.ReadList(), 0);
  // Datebook is lost, yet the list keeps the eight entries counted beforehand. The RAM entries
  // follow directly at index 2, so the unused entry is the last one, index 7.
  EXPECT_THAT(ListNames(inv), ElementsAre("MemoPad", "Address", "MemoDB", "AddressDB", "DatebookDB",
                                          "Saved Prefs", "Unsaved", ""));
  const DatabaseListEntry& last = inv.list().back();
  EXPECT_EQ(+last.type, 0u);
  EXPECT_EQ(+last.creator, 0u);
}

// Faults on the n-th command of the read: 1 card information, 2 and 3 ROM,
// 4 to 6 RAM.
class ListReadFaultTest : public DatabaseListTest, public ::testing::WithParamInterface<Fault> {};

// A failure discards what had already arrived: with Drop(6), three ROM and four RAM entries came
// in before the link went, and still the count is 0. Both groupings then refuse, as they do before
// a first read.
TEST_P(ListReadFaultTest, LeavesNoListAndNoGroups) {
  Start();
  FaultAt(GetParam());
  CHandheldDbInventory inv(host);
  EXPECT_NE(inv.ReadList(), 0);
  EXPECT_FALSE(inv.listRead());
  EXPECT_EQ(inv.EntryCount(), 0);
  EXPECT_FALSE(inv.GroupByApplication());
  EXPECT_FALSE(inv.GroupForFlash());
  EXPECT_EQ(inv.GroupCount(), 0);
}

// Builds the test's name suffix, such as DropAt3. Names must be unique within the suite, so two
// faults of one kind on the same command would clash.
std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  const char* kind = info.param.kind == Fault::Kind::kDropLink         ? "DropAt"
                     : info.param.kind == Fault::Kind::kMalformedReply ? "MalformedAt"
                                                                       : "ErrorAt";
  return kind + std::to_string(info.param.command);
}

INSTANTIATE_TEST_SUITE_P(Faults, ListReadFaultTest,
                         ::testing::Values(Fault::Drop(1), Fault::Error(1, handheld::kErrSystem),
                                           Fault::Drop(3), Fault::Malformed(2), Fault::Drop(4),
                                           Fault::Drop(6)),
                         FaultName);

// "Not found" ends a listing normally, but on the card information it is an error that reaches the
// caller.
TEST_F(DatabaseListTest, CardInformationFailureSendsNoListRequest) {
  Start();
  FaultAt(Fault::Error(1, handheld::kErrNotFound));
  // Filled beforehand, so the empty list below shows that a failed read clears what the caller
  // passed in.
  std::vector<DatabaseListEntry> list(3);
  EXPECT_EQ(inventory::ReadDatabaseList(host, list), SR_NOT_FOUND);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Sent(kReadDBList), 0u);
}

TEST_F(DatabaseListTest, ReadingAgainAfterGroupingIsRefused) {
  CHandheldDbInventory& inv = Grouped();
  const CDbGroup* memo = inv.FindGroup(kMemo);
  ASSERT_NE(memo, nullptr);
  // Groups hold pointers into the list, so a second read that replaced the entries would leave
  // them dangling. The same address and the same name afterwards show that the refusal came before
  // the list was touched.
  const DatabaseListEntry* first = memo->GetEntry(0);
  EXPECT_EQ(inv.ReadList(), SR_BAD_OPERATION);
  EXPECT_TRUE(inv.listRead());
  EXPECT_EQ(memo->GetEntry(0), first);
  EXPECT_STREQ(first->name, "MemoDB");
}

}  // namespace
}  // namespace inventorytest
