// Category reconciliation against the simulated handheld: the handheld's
// application block is built by hand, and what the engine writes back is
// compared byte by byte, together with where the records of both sides end up.
#include "conduits/framework/tests/engine_parts_support.h"

namespace enginetest {
namespace {

using Placed = std::vector<std::pair<uint32_t, int32_t>>;  // record id, category

// One row of the table: the state of both sides before the sync and the state expected after it.
// Rows are filled by position, so a row that sets one of the last three fields must also give the
// ones before it, if only as {}.
struct CategoryCase {
  const char* name;
  SyncType type;
  FirstSyncKind first;
  std::vector<Cat> handheld;  // dirty: its bit in the block's mask
  std::vector<Cat> desktop;
  Placed handheldRecords;
  Placed desktopRecords;
  // After: the category part written (mask 0); the desktop list equals it
  // unless given apart.
  std::vector<Cat> written;
  // Read by position: in the fast case where Personal is deleted on the desktop, {0, 1} means that
  // record 10 went from slot 2 to Unfiled while record 11 stayed in slot 1.
  std::vector<int32_t> handheldCategories;  // of the handheld records, in order
  std::vector<int32_t> desktopCategories;
  // Empty when the sync logs nothing. Otherwise the first kLogPlain is the section header,
  // followed by the message and any plain lines that go with it.
  std::vector<int32_t> activities;
  std::vector<Cat> desktopAfter = {};
  // The block is then compared with the original bytes, including a mask bit that is still set,
  // instead of with a block whose mask is 0.
  bool blockUntouched = false;  // nothing written to the handheld
  // The records then stay where they were, and their category must stay in both lists, or the
  // records would point at an empty slot.
  bool failMove = false;        // the handheld refuses the category move
};

const Cat kUnfiled{0, 0, "Unfiled"};
const Cat kBusiness{1, 1, "Business"};
const Cat kPersonal{2, 2, "Personal"};
// Application bytes behind the category part. They are put into the block before the sync and must
// come back unchanged when it is written.
const Bytes kExtra{0x12, 0x34, 0x00, 0xFE, 0x7F, 0x80};

// The bit number is the slot index, not the id: a dirty category at index 1 gives 0x0002.
uint16_t MaskOf(const std::vector<Cat>& cats) {
  uint16_t mask = 0;
  for (const Cat& c : cats) mask |= c.dirty ? static_cast<uint16_t>(1u << c.index) : 0;
  return mask;
}

// All the slots 0 to 15 are used, with ids equal to the indexes, so a new desktop category finds
// neither a free slot nor a matching name.
std::vector<Cat> SixteenOnHandheld() {
  std::vector<Cat> cats{kUnfiled};
  for (int i = 1; i < 16; ++i) {
    cats.push_back({i, static_cast<uint8_t>(i), "Cat" + std::to_string(i)});
  }
  return cats;
}

// Each case: sync type, first-sync kind; handheld and desktop lists; the
// handheld's and the desktop's records; then the block written, where the
// records of each side end up and the log's activities.
// clang-format off
const CategoryCase kCases[] = {
    {"renamed on the handheld", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, {1, 1, "Work", true}}, {kUnfiled, kBusiness},
     {{10, 1}}, {{20, 1}},
     {kUnfiled, {1, 1, "Work"}}, {1}, {1}, {}},
    {"renamed on the desktop", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness}, {kUnfiled, {1, 1, "Work", true}},
     {{10, 1}}, {{20, 1}},
     {kUnfiled, {1, 1, "Work"}}, {1}, {1}, {}},
    {"deleted on the desktop, fast", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, kPersonal}, {kUnfiled, kBusiness},
     {{10, 2}, {11, 1}}, {{20, 1}},
     {kUnfiled, kBusiness}, {0, 1}, {1}, {kLogPlain, kLogCategoryDeleted}},
    {"deleted on the desktop, the move refused", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, kPersonal}, {kUnfiled, kBusiness},
     {{10, 2}, {11, 1}}, {{20, 1}},
     {kUnfiled, kBusiness, kPersonal}, {2, 1}, {1},
     {kLogPlain, kLogCategoryRecordsNotMoved, kLogPlain}, {}, false, true},
    {"slow: every handheld name counts as changed", SYNC_SLOW, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, kPersonal}, {kUnfiled, kBusiness},
     {{10, 2}, {11, 1}}, {{20, 1}},
     {kUnfiled, kBusiness, kPersonal}, {2, 1}, {1}, {}},
    {"the desktop's first sync keeps handheld categories", SYNC_FAST, FIRST_SYNC_DESKTOP,
     {kUnfiled, kBusiness, kPersonal}, {kUnfiled, kBusiness},
     {{10, 2}}, {},
     {kUnfiled, kBusiness, kPersonal}, {2}, {}, {}},
    {"deleted on the handheld", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness}, {kUnfiled, kBusiness, kPersonal},
     {{10, 1}}, {{20, 2}, {21, 1}},
     {kUnfiled, kBusiness}, {1}, {0, 1}, {kLogPlain, kLogCategoryDeleted}},
    {"new on the desktop, its slot free", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness}, {kUnfiled, kBusiness, {3, 9, "Home", true}},
     {}, {{20, 3}},
     {kUnfiled, kBusiness, {3, 9, "Home"}}, {}, {3}, {}},
    // Home's slot holds Personal, which the desktop has at another index
    // under the same id: Personal stays, its desktop records follow it, and
    // Home takes the next free slot.
    {"new on the desktop, its slot taken; one category moved", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, kPersonal},
     {kUnfiled, kBusiness, {2, 9, "Home", true}, {3, 2, "Personal"}},
     {{10, 2}}, {{20, 2}, {21, 3}},
     {kUnfiled, kBusiness, kPersonal, {3, 9, "Home"}}, {2}, {3, 2}, {}},
    {"same name at different indexes", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, {4, 5, "Travel"}}, {kUnfiled, kBusiness, {6, 8, "Travel"}},
     {{10, 4}}, {{20, 6}, {21, 1}},
     {kUnfiled, kBusiness, {4, 5, "Travel"}}, {4}, {4, 1}, {}},
    {"merged: another handheld category with the desktop's id", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, {3, 8, "Trips"}, {4, 5, "Travel"}},
     {kUnfiled, kBusiness, {3, 8, "Travel"}},
     {{10, 3}, {11, 4}}, {{20, 3}},
     {kUnfiled, kBusiness, {4, 5, "Travel"}}, {4, 4}, {4}, {kLogPlain, kLogCategoryDeleted}},
    {"merged, the move refused: the category stays", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, {3, 8, "Trips"}, {4, 5, "Travel"}},
     {kUnfiled, kBusiness, {3, 8, "Travel"}},
     {{10, 3}, {11, 4}}, {{20, 3}},
     {kUnfiled, kBusiness, {3, 8, "Trips"}, {4, 5, "Travel"}}, {3, 4}, {4},
     {kLogPlain, kLogCategoryRecordsNotMoved, kLogPlain}, {}, false, true},
    {"sixteen in use and a new desktop category", SYNC_SLOW, FIRST_SYNC_NONE,
     SixteenOnHandheld(), {kUnfiled, {5, 40, "New", true}},
     {{10, 5}}, {{20, 5}, {21, 0}},
     SixteenOnHandheld(), {5}, {0, 0}, {kLogPlain, kLogCategoryLimit, kLogPlain}},
    {"first sync of a new handheld: desktop names win", SYNC_FAST, FIRST_SYNC_HANDHELD,
     {kUnfiled, kBusiness, kPersonal}, {kUnfiled, {1, 1, "Work"}, {3, 9, "Home"}},
     {{10, 2}, {11, 1}}, {{20, 3}, {21, 1}},
     {kUnfiled, {1, 1, "Work"}, kPersonal, {3, 9, "Home"}}, {2, 1}, {3, 1}, {}},
    {"first sync of a new handheld, slow", SYNC_SLOW, FIRST_SYNC_HANDHELD,
     {kUnfiled, kBusiness, kPersonal}, {kUnfiled, {1, 1, "Work"}},
     {{10, 2}}, {{21, 1}},
     {kUnfiled, {1, 1, "Work"}, kPersonal}, {2}, {1}, {}},
    // The handheld keeps the id at another slot: the desktop's records follow
    // the slot the desktop list takes over.
    {"renamed on the desktop, moved on the handheld", SYNC_FAST, FIRST_SYNC_NONE,
     {kUnfiled, kBusiness, {5, 9, "Job"}}, {kUnfiled, kBusiness, {3, 9, "Work", true}},
     {{10, 5}}, {{20, 3}},
     {kUnfiled, kBusiness, {5, 9, "Work"}}, {5}, {5}, {}},
    {"handheld overwrites desktop", SYNC_HANDHELD_OVERWRITES, FIRST_SYNC_NONE,
     {kUnfiled, {1, 1, "Work", true}}, {kUnfiled, kBusiness, {3, 9, "Home"}},
     {{10, 1}}, {{20, 3}},
     {kUnfiled, {1, 1, "Work"}}, {1}, {3}, {}, {}, true},
    {"desktop overwrites handheld", SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_NONE,
     {kUnfiled, {1, 1, "Work", true}, kPersonal}, {kUnfiled, kBusiness, {3, 9, "Home"}},
     {{10, 2}}, {{20, 3}},
     {kUnfiled, kBusiness, {3, 9, "Home"}}, {2}, {3}, {},
     {kUnfiled, kBusiness, {3, 9, "Home"}}},
};
// clang-format on

class CategorySync : public EngineTest {
 protected:
  // Builds both sides from the case, runs the read and the reconciliation in that order, and then
  // compares the handheld's block, the desktop list, the records of both sides and the log.
  void Check(const CategoryCase& c) {
    SCOPED_TRACE(c.name);
    // The block starts with the mask of the dirty entries, while the expected block has mask 0, so
    // a written block must also clear the renamed bits.
    const Bytes original = BlockOf(c.handheld, MaskOf(c.handheld), kExtra);
    HandheldDb(original);
    for (const auto& [id, category] : c.handheldRecords) {
      // The records carry no attribute bits, so a change of their category can only come from the
      // reconciliation of the lists.
      AddHandheldItem(id, 0, static_cast<uint8_t>(category), ToDoBody(0xFFFF, 1, "hh"));
    }
    uint8_t handle = 0;
    ASSERT_EQ(SyncOpenDB(kToDoDbName, 0, &handle, 0xE0), 0);
    // The sync type and the first-sync kind are set before the engine is built over info.
    info.syncType = c.type;
    info.firstSync = c.first;
    PartsEngine engine(&info);
    engine.MakeTables();
    // The engine works on the handle opened here; the test closes it itself once the categories
    // are synced.
    engine.UseHandle(handle);
    AddCats(*engine.MainTable()->GetCategoryManager(), c.desktop);
    for (const auto& [id, category] : c.desktopRecords) {
      AppendItem(*engine.MainTable(), Filed(id, category));
    }
    // Starting a section makes the next problem write its header again. The clear that follows
    // drops the start line itself, so the activities begin with that header.
    LogWriteLine("", kLogSectionStart, 0);
    log.clear();
    // The app block read, then the first category move.
    if (c.failMove) layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + 2, 1));

    EXPECT_EQ(engine.ReadHandheldCategories(), 0);
    EXPECT_EQ(engine.SyncCategories(), 0);
    SyncCloseDB(handle);

    const handheld::Database& db = HandheldDb();
    ASSERT_TRUE(db.appBlock.has_value());
    // The whole block is compared, so lost application bytes, a leftover name or a mask bit that
    // is still set all make the case fail.
    EXPECT_EQ(*db.appBlock, c.blockUntouched ? original : BlockOf(c.written, 0, kExtra));
    EXPECT_EQ(CatsOf(*engine.MainTable()->GetCategoryManager()),
              c.desktopAfter.empty() ? c.written : c.desktopAfter);
    std::vector<int32_t> handheldCategories;
    for (const handheld::Record& r : db.records) handheldCategories.push_back(r.category);
    EXPECT_EQ(handheldCategories, c.handheldCategories);
    std::vector<int32_t> desktopCategories;
    for (const Item& item : ItemsOf(*engine.MainTable())) {
      desktopCategories.push_back(item.category);
    }
    // In the case of the taken slot, record 20 goes from 2 to 3 and record 21 from 3 to 2. Each
    // record must be moved once, by its old category: applying 2 to 3 and then 3 to 2 to the whole
    // table would bring record 20 back to 2.
    EXPECT_EQ(desktopCategories, c.desktopCategories);
    EXPECT_EQ(LogActivities(), c.activities);
  }
};

TEST_F(CategorySync, ReconcilesBothLists) {
  for (const CategoryCase& c : kCases) {
    // A new model for each case, so that the block and records of the previous one do not count in
    // the comparison.
    model = handheld::Model();
    Check(c);
  }
}

TEST_F(CategorySync, NamesTheCategoriesInItsLogLines) {
  // Without loaded texts the log lines cannot be compared word for word, so the test is skipped
  // instead of failing.
  if (PartsEngine(&info).OwnText(engine_text::kHandheldWord).empty()) {
    GTEST_SKIP() << "the engine loads no texts yet";
  }
  // Index 2 is the fast sync with Personal deleted on the desktop. The cases are picked by
  // position, so a row inserted before this one changes what is tested.
  Check(kCases[2]);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "-- To Do List");
  // The message names the side that loses the category: it was deleted on the desktop, so the
  // handheld's copy goes.
  EXPECT_EQ(log[1].text, "   - Handheld category 'Personal' has been deleted.");
  log.clear();
  model = handheld::Model();
  // Index 6 is the opposite direction, with Personal deleted on the handheld, so the line names
  // the desktop category.
  Check(kCases[6]);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].text, "   - Desktop category 'Personal' has been deleted.");
}

// Nothing else of the block is lost or sent beyond what was read.
class AppBlockBounds : public EngineTest {
 protected:
  // A failed read is returned at once, and the reconciliation does not run on a block that never
  // arrived.
  int32_t Sync(PartsEngine& engine, uint8_t handle) {
    engine.MakeTables();
    engine.UseHandle(handle);
    AddCats(*engine.MainTable()->GetCategoryManager(), {kUnfiled, kBusiness});
    const int32_t read = engine.ReadHandheldCategories();
    if (read != 0) return read;
    return engine.SyncCategories();
  }
};

TEST_F(AppBlockBounds, ABlockLargerThanTheBufferGoesBackAsFarAsItWasRead) {
  // The category part takes 274 bytes: 2 for the mask, 16 names of 16 bytes and 16 ids. With these
  // bytes the whole block is 900 long.
  Bytes extra(900 - 274);
  // A changing pattern, so that shifted bytes show up as well as missing ones.
  for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<uint8_t>(i * 7 + 1);
  HandheldDb(BlockOf({kUnfiled, kBusiness}, 0, extra));
  uint8_t handle = 0;
  ASSERT_EQ(SyncOpenDB(kToDoDbName, 0, &handle, 0xE0), 0);
  PartsEngine engine(&info);
  EXPECT_EQ(Sync(engine, handle), 0);
  SyncCloseDB(handle);
  // 274 + 526 = 800 bytes come back, the part that was read. The last 100 bytes of the handheld's
  // block are gone after the write.
  const Bytes expected =
      BlockOf({kUnfiled, kBusiness}, 0, Bytes(extra.begin(), extra.begin() + 526));
  ASSERT_TRUE(HandheldDb().appBlock.has_value());
  EXPECT_EQ(*HandheldDb().appBlock, expected);
}

TEST_F(AppBlockBounds, ADatabaseWithoutABlockGetsItsFirstCategoryPart) {
  // The database exists but has no application block at all, which must not count as a failed
  // read.
  HandheldDb().appBlock.reset();
  uint8_t handle = 0;
  ASSERT_EQ(SyncOpenDB(kToDoDbName, 0, &handle, 0xE0), 0);
  // On a new handheld's first sync the desktop's names win. In an ordinary fast sync a category
  // missing on the handheld can count as deleted there, as the case "deleted on the handheld"
  // shows.
  info.firstSync = FIRST_SYNC_HANDHELD;
  PartsEngine engine(&info);
  EXPECT_EQ(Sync(engine, handle), 0);
  SyncCloseDB(handle);
  ASSERT_TRUE(HandheldDb().appBlock.has_value());
  // With nothing read there are no application bytes to keep, so the new block is the category
  // part alone.
  EXPECT_EQ(*HandheldDb().appBlock, BlockOf({kUnfiled, kBusiness}, 0, {}));
  EXPECT_EQ(CatsOf(*engine.MainTable()->GetCategoryManager()),
            (std::vector<Cat>{kUnfiled, kBusiness}));
}

TEST_F(AppBlockBounds, ALongRemoteNameIsCutToTheBlocksNameField) {
  // info keeps only a pointer to this string, so it is declared before the engine and outlives it.
  const std::string longName(40, 'n');
  info.remoteNames[0] = longName.c_str();
  PartsEngine engine(&info);
  engine.MakeTables();
  engine.ReadHandheldCategories();  // no database open: the read fails
  // 31 characters and the closing NUL make up a field of 32; the remaining 9 of the 40 are
  // dropped.
  EXPECT_EQ(std::string(engine.AppInfo().name), longName.substr(0, 31));
  EXPECT_EQ(engine.AppInfo().bufferSize, CConduitEngine::kAppInfoBufferSize);
  // The buffer and its size are in place although the read failed, so they must be set up before
  // the handheld is asked.
  const uint8_t* buffer = engine.AppInfo().buffer;
  EXPECT_NE(buffer, nullptr);
}

TEST_F(CategorySync, TellsTheHookOnlyWhenItsGateIsOpen) {
  // With the gate at -1 the hook is not called at all; with 0 it is called once and given the
  // value 2.
  for (int32_t gate : {-1, 0}) {
    // The second round needs a fresh handheld, because the first may have written the block.
    model = handheld::Model();
    HandheldDb();
    uint8_t handle = 0;
    ASSERT_EQ(SyncOpenDB(kToDoDbName, 0, &handle, 0xE0), 0);
    PartsEngine engine(&info);
    engine.MakeTables();
    engine.UseHandle(handle);
    engine.SetHookGate(gate);
    AddCats(*engine.MainTable()->GetCategoryManager(), {kUnfiled, kBusiness});
    ASSERT_EQ(engine.ReadHandheldCategories(), 0);
    ASSERT_EQ(engine.SyncCategories(), 0);
    SyncCloseDB(handle);
    EXPECT_EQ(engine.hookCalls, gate == -1 ? std::vector<int32_t>{} : std::vector<int32_t>{2});
  }
}

TEST(CategoryRemapList, HoldsAtMostSixteenPairs) {
  CategoryRemap remap;
  // The first sixteen pairs, from 0 to 15, are kept and the four later ones are dropped without an
  // error. Sixteen is also the number of slots in the category block.
  for (int i = 0; i < 20; ++i) remap.Add(i, 0);
  ASSERT_EQ(remap.pairs.size(), 16u);
  EXPECT_EQ(remap.pairs.back().from, 15);
}

}  // namespace
}  // namespace enginetest
