// The category manager: sixteen slots, look-ups, refusals.
#include <gtest/gtest.h>

#include "suite/rowtab21/rowtab21.h"

namespace {

// Exercises a category manager with slots 0 to 15, one category to a slot, through adding,
// refusal, deletion, look-up and walking. Add takes over a heap object when it returns 0; a
// refused object remains with the caller. The manager tests build their own manager, so no state
// passes between them. The last test needs none and checks the file name made from a category's
// name.
TEST(RowtabCategories, SixteenSlotsThenFull) {
  CCategoryMgr mgr;
  EXPECT_EQ(mgr.GetFreeIndex(), 0);
  for (int i = 0; i < 16; ++i) {
    // The gap makes GetFreeIndex prove itself: with 15 categories stored it must give the empty
    // slot 3, not the count.
    if (i == 3) continue;
    ASSERT_EQ(mgr.Add(new CCategory(static_cast<uint8_t>(100 + i), i, "c" + std::to_string(i))), 0);
  }
  EXPECT_EQ(mgr.GetFreeIndex(), 3);
  ASSERT_EQ(mgr.Add(new CCategory(103, 3, "c3")), 0);
  EXPECT_EQ(mgr.GetFreeIndex(), -1);
  EXPECT_EQ(mgr.GetCount(), 16);

  // Id 1 and name x are not in the manager, so neither can clash with a stored category.
  for (int index : {5, 16, -1}) {  // taken, and outside the slots
    auto* refused = new CCategory(1, index, "x");
    EXPECT_NE(mgr.Add(refused), 0) << index;
    delete refused;  // still the caller's
  }
  EXPECT_EQ(mgr.Delete(5), 0);
  EXPECT_EQ(mgr.Delete(5), kRowtabNotFound);
  EXPECT_EQ(mgr.GetFreeIndex(), 5);
}

TEST(RowtabCategories, FindsByNameIdAndIndexAndWalksInIndexOrder) {
  CCategoryMgr mgr;
  ASSERT_EQ(mgr.Add(new CCategory(9, 7, "Business")), 0);
  ASSERT_EQ(mgr.Add(new CCategory(4, 2, "Personal")), 0);
  CCategory* c = nullptr;
  ASSERT_EQ(mgr.FindName("Business", c), 0);
  EXPECT_EQ(c->GetIndex(), 7);
  ASSERT_EQ(mgr.FindID(4, c), 0);
  EXPECT_EQ(c->GetName(), "Personal");
  ASSERT_EQ(mgr.FindIndex(7, c), 0);
  EXPECT_EQ(c->GetID(), 9);

  struct Miss {
    const char* what;
    int32_t (*find)(CCategoryMgr&, CCategory*&);
  } misses[] = {
      {"name", [](CCategoryMgr& m, CCategory*& out) { return m.FindName("business", out); }},
      {"id", [](CCategoryMgr& m, CCategory*& out) { return m.FindID(5, out); }},
      {"index", [](CCategoryMgr& m, CCategory*& out) { return m.FindIndex(3, out); }},
      {"index outside", [](CCategoryMgr& m, CCategory*& out) { return m.FindIndex(40, out); }},
  };
  for (const Miss& m : misses) {
    // A non-null start shows that a miss clears the pointer itself. The value 1 is never
    // dereferenced.
    c = reinterpret_cast<CCategory*>(1);
    EXPECT_EQ(m.find(mgr, c), 4) << m.what;
    EXPECT_EQ(c, nullptr) << m.what;
  }

  std::vector<int> order;
  // FindNext takes no position, so the walk's place is kept in the manager and two walks cannot be
  // interleaved.
  for (CCategory* it = mgr.FindFirst(); it; it = mgr.FindNext()) order.push_back(it->GetIndex());
  EXPECT_EQ(order, (std::vector<int>{2, 7}));
  EXPECT_EQ(mgr.FindNext(), nullptr);
  mgr.DeleteAllCategories(1);
  EXPECT_EQ(mgr.FindFirst(), nullptr);
  EXPECT_EQ(mgr.GetFreeIndex(), 0);
}

TEST(RowtabCategories, FileNamesAreSafe) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"Business", "Business"},
               {"a/b\\c", "a_b_c"},
               {"..", "_."},
               {"", "Unfiled"},
               {"tab\there", "tab_here"}};
  // A slash, a backslash, a tab and a leading dot become one underscore each, so ".." gives "_."
  // with its second dot kept.
  for (const Case& c : cases) EXPECT_EQ(CCategory(1, 1, c.name).GetFileName(), c.file) << c.name;
  CCategory dirty;
  dirty.SetNameDirty(true);
  EXPECT_TRUE(dirty.GetNameDirty());
}

}  // namespace
