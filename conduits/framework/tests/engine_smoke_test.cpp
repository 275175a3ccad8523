// The fixture itself: a session opens on the simulated handheld and a desktop
// file written by the helpers reads back.
#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {
namespace {

class EngineFixture : public EngineTest {};

TEST_F(EngineFixture, DesktopFilesRoundTripThroughTheHelpers) {
  WriteDesktop({Item{7, kStatusModified, false, 1, "Call", "note", 0, 2, true, true}});
  const std::vector<Item> items = Desktop();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, 7u);
  EXPECT_EQ(items[0].status, kStatusModified);
  EXPECT_EQ(items[0].description, "Call");
  EXPECT_TRUE(items[0].isPrivate);
}

}  // namespace
}  // namespace enginetest
