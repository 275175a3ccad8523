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

}  // namespace
}  // namespace enginetest
