// Whole fast and slow syncs of the to-do conduit against the simulated
// handheld: what a record changed on one side, on both, or removed on one
// ends as on the handheld, in the saved desktop file and in the log.
#include <filesystem>
#include <string>
#include <vector>

#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {
namespace {

constexpr uint8_t kClean = 0;
constexpr uint8_t kChanged = handheld::kAttrDirty;
// The dirty bit is set along with the deleted one, so the record counts as changed since the last
// sync as well as removed.
constexpr uint8_t kDeleted = handheld::kAttrDeleted | handheld::kAttrDirty;
constexpr uint8_t kWriteRecordCommand = 0x21;
constexpr uint8_t kDeleteRecordCommand = 0x22;

Item ItemOf(uint32_t id, const std::string& text, int32_t status = kStatusNone,
            bool archived = false) {
  Item item;
  item.id = id;
  item.status = status;
  item.archived = archived;
  item.description = text;
  return item;
}

class ReconcileRunTest : public EngineTest {
 protected:
  // Looks the record up afresh on each call and gives null when the id is not there, which the
  // tests use as proof of removal.
  handheld::Record* OnHandheld(uint32_t id) { return HandheldDb().FindRecord(id); }
  int Sent(uint8_t command) const {
    int n = 0;
    // The command code is the first byte of a request; the emptiness test must come first, or an
    // empty request would be indexed.
    for (const Bytes& request : layer.Requests()) n += !request.empty() && request[0] == command;
    return n;
  }
  // Both conditions must hold on one line: the right activity with the text on another line does
  // not count.
  bool LogHas(int32_t activity, const std::string& text) const {
    for (const tdlog::Line& l : log)
      if (l.activity == activity && l.text.find(text) != std::string::npos) return true;
    return false;
  }
  bool LogHasActivity(int32_t activity) const {
    for (const tdlog::Line& l : log)
      if (l.activity == activity) return true;
    return false;
  }
};

TEST_F(ReconcileRunTest, ChangedAlikeOnBothSidesEndsUnchangedAndIsNotWritten) {
  AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, "same"));
  // Both sides carry a change mark but equal content, so the marks are cleared without a transfer.
  // The count of write commands shows this, since the data alone would look the same after a
  // needless write.
  WriteDesktop({ItemOf(1, "same", kStatusModified)});
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);
  EXPECT_EQ(Sent(kWriteRecordCommand), 0);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].status, kStatusNone);
  ASSERT_EQ(HandheldDb().records.size(), 1u);
  EXPECT_EQ(OnHandheld(1)->data, ToDoBody(0xFFFF, 1, "same"));
  EXPECT_FALSE(LogHasActivity(kLogBothChanged));
}

TEST_F(ReconcileRunTest, ChangedOtherwiseOnBothSidesKeepsBothVersionsOnBothSides) {
  AddHandheldItem(1, kChanged, 0, ToDoBody(0xFFFF, 1, "handheld words"));
  WriteDesktop({ItemOf(1, "desktop words", kStatusModified)});
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);

  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 2u);
  uint32_t newId = 0;
  // The order of the two rows is left open, so they are told apart by id: the handheld's words
  // keep id 1, and the desktop's words come back under the id the handheld gave them as a new
  // record.
  for (const Item& item : desktop) {
    EXPECT_EQ(item.status, kStatusNone);
    if (item.id == 1) {
      EXPECT_EQ(item.description, "handheld words");
    } else {
      EXPECT_EQ(item.description, "desktop words");
      newId = item.id;
    }
  }
  ASSERT_NE(newId, 0u);
  ASSERT_EQ(HandheldDb().records.size(), 2u);
  EXPECT_EQ(OnHandheld(1)->data, ToDoBody(0xFFFF, 1, "handheld words"));
  ASSERT_NE(OnHandheld(newId), nullptr);
  EXPECT_EQ(OnHandheld(newId)->data, ToDoBody(0xFFFF, 1, "desktop words"));
  EXPECT_TRUE(LogHas(kLogBothChanged, "handheld words"));
}

TEST_F(ReconcileRunTest, DeletedOnTheHandheldAndUnchangedOnTheDesktopLeavesBoth) {
  AddHandheldItem(1, kDeleted, 0, ToDoBody(0xFFFF, 1, "gone"));
  AddHandheldItem(2, kClean, 0, ToDoBody(0xFFFF, 1, "kept"));
  WriteDesktop({ItemOf(1, "gone"), ItemOf(2, "kept")});
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].id, 2u);
  EXPECT_EQ(OnHandheld(1), nullptr);  // purged
  EXPECT_EQ(HandheldDb().records.size(), 1u);
  // The handheld drops its own deleted record in the purge, so no delete command is needed for it.
  EXPECT_EQ(Sent(kDeleteRecordCommand), 0);
}

// The desktop's change outweighs the handheld's deletion: the row goes back under its old id 1,
// which clears the deleted bit there.
TEST_F(ReconcileRunTest, DeletedOnTheHandheldButChangedOnTheDesktopIsWrittenBack) {
  AddHandheldItem(1, kDeleted, 0, ToDoBody(0xFFFF, 1, "old"));
  WriteDesktop({ItemOf(1, "changed here", kStatusModified)});
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].id, 1u);
  EXPECT_EQ(desktop[0].status, kStatusNone);
  ASSERT_NE(OnHandheld(1), nullptr);
  EXPECT_EQ(OnHandheld(1)->data, ToDoBody(0xFFFF, 1, "changed here"));
  EXPECT_EQ(OnHandheld(1)->attributes & handheld::kAttrDeleted, 0);
  EXPECT_TRUE(LogHas(kLogChangedDeleted, "changed here"));
}

TEST_F(ReconcileRunTest, ArchivedOnTheDesktopLeavesBothSidesForTheArchive) {
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "to archive"));
  WriteDesktop({ItemOf(1, "to archive", kStatusNone, true)});
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);
  EXPECT_TRUE(Desktop().empty());
  EXPECT_TRUE(HandheldDb().records.empty());
  bool archived = false;
  // The archive file's name is not assumed: every .TDA file in the folder is read, and one hit in
  // any of them is enough.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".TDA") continue;
    for (const Item& item : ReadItems(entry.path().string()))
      archived |= item.description == "to archive";
  }
  EXPECT_TRUE(archived);
}

TEST_F(ReconcileRunTest, SlowSyncDropsADesktopRecordTheHandheldNoLongerHas) {
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "both"));
  WriteDesktop({ItemOf(1, "both"), ItemOf(2, "desktop only")});
  // The backup lists both records, so record 2 counts as known from before and not as new on the
  // desktop. Its row is dropped with neither a delete nor a write sent.
  WriteDesktop({ItemOf(1, "both"), ItemOf(2, "desktop only")}, {CCategory(0, 0, "Unfiled")},
               BackupPath());
  ASSERT_EQ(RunEngine(SYNC_SLOW), 0);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].id, 1u);
  EXPECT_EQ(HandheldDb().records.size(), 1u);
  EXPECT_EQ(OnHandheld(1)->data, ToDoBody(0xFFFF, 1, "both"));
  EXPECT_EQ(Sent(kDeleteRecordCommand), 0);
  EXPECT_EQ(Sent(kWriteRecordCommand), 0);
}

TEST_F(ReconcileRunTest, SlowSyncTakesAHandheldRecordThatDiffersFromTheBackupAsChanged) {
  // The handheld marks the record clean; only the comparison with the backup, "newer" against
  // "older", reveals the change. The desktop row is unmodified, so it takes the new text without a
  // conflict.
  AddHandheldItem(1, kClean, 0, ToDoBody(0xFFFF, 1, "newer"));
  WriteDesktop({ItemOf(1, "older")});
  WriteDesktop({ItemOf(1, "older")}, {CCategory(0, 0, "Unfiled")}, BackupPath());
  ASSERT_EQ(RunEngine(SYNC_SLOW), 0);
  const std::vector<Item> desktop = Desktop();
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0].description, "newer");
  EXPECT_EQ(desktop[0].status, kStatusNone);
}

}  // namespace
}  // namespace enginetest
