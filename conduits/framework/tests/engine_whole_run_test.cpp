// Whole runs of the real to-do engine on the simulated handheld: what both
// sides hold afterwards.
#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {
namespace {

class WholeRunTest : public EngineTest {};

// The engine made the handheld database in an earlier run that ended before
// its categories were written: the desktop's categories and records stay.
TEST_F(WholeRunTest, AHandheldDatabaseWithoutCategoriesTakesTheDesktops) {
  handheld::Database& db = HandheldDb();
  db.appBlock.reset();
  Item item;
  item.id = 0;
  item.status = kStatusAdded;
  item.category = 1;
  item.description = "Filed";
  WriteDesktop({item});
  EXPECT_EQ(RunEngine(SYNC_FAST), 0);
  ASSERT_TRUE(db.appBlock.has_value());
  const Bytes& block = *db.appBlock;
  ASSERT_GE(block.size(), 274u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[2 + 16])), "Business");
  EXPECT_EQ(block[258 + 1], 1);
  ASSERT_EQ(db.records.size(), 1u);
  EXPECT_EQ(db.records[0].category, 1);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].category, 1);
}

// The handheld archives a record by deleting it and keeping its body: the
// archive file holds that record's own content, not the last one read.
TEST_F(WholeRunTest, ARecordArchivedOnTheHandheldReachesItsArchiveFileWhole) {
  WriteDesktop(
      {MakeItem(0x201, kStatusNone, 1, "Before"), MakeItem(0x202, kStatusNone, 1, "Old plan")});
  AddHandheldItem(0x201, handheld::kAttrDirty, 1, ToDoBody(0xFFFF, 1, "Before", "read first"));
  AddHandheldItem(0x202, handheld::kAttrDeleted | handheld::kAttrArchive, 1,
                  ToDoBody(DateWord(2026, 3, 1), 2, "Old plan", "keep me"));
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);
  const std::vector<Item> archived = ReadItems(folder + "Business.TDA");
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived[0].description, "Old plan");
  EXPECT_EQ(archived[0].note, "keep me");
  EXPECT_EQ(archived[0].priority, 2);
  EXPECT_EQ(archived[0].category, 0);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].description, "Before");
}

}  // namespace
}  // namespace enginetest
