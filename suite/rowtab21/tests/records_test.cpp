// Rows, records, statuses, change tracking, iterators and sorts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "suite/rowtab21/rowtab21.h"

namespace {

// Tests rows and the records bound to them: status bits, change tracking, duplicates, iterator
// walks, sorts, purges and tables created by name. Item describes a row's starting state, Fill
// appends such rows, and Ids lists the ids in row order, so a sort or purge is checked by
// comparing lists. A record follows its row when a sort moves it and becomes unbound when a purge
// removes it.
struct Item {
  uint32_t id;
  int32_t status;
  bool archived;
  int32_t category;
};

void Fill(CToDoTable& table, const std::vector<Item>& items) {
  for (const Item& it : items) {
    CToDoRecord r(table, 0);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    r.SetRecordId(it.id);
    r.SetStatus(it.status);
    r.SetArchiveBit(it.archived);
    // Setting the category after the status must not mark the row as modified. The sort test
    // depends on this: its row with category 2 and kStatusNone has to land in the last group.
    r.SetCategoryId(it.category);
  }
}

std::vector<uint32_t> Ids(CToDoTable& table) {
  std::vector<uint32_t> ids;
  CToDoRecord r(table, 0);
  CBaseIterator it(table);
  // The loop stops at the first non-zero code, so an empty table gives an empty list.
  for (int32_t rc = it.FindFirst(r, 0); rc == 0; rc = it.FindNext(r, 0)) {
    uint32_t id = 0;
    r.GetRecordId(id);
    ids.push_back(id);
  }
  return ids;
}

TEST(RowtabRecords, StatusIsASetOfBitsBesideTheArchiveBit) {
  CToDoTable table;
  CToDoRecord r(table, 0);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  EXPECT_TRUE(r.IsNone());
  r.SetArchiveBit(true);
  EXPECT_EQ(r.SetStatus(kStatusDeleted | kStatusModified), 0);
  EXPECT_TRUE(r.IsDeleted());
  EXPECT_TRUE(r.IsModified());
  EXPECT_TRUE(r.IsArchived());  // setting the status keeps the archive bit
  int32_t status = -1;
  r.GetStatus(status);
  // Deleted and modified together read as 6. The archive bit is set too but does not show in the
  // number.
  EXPECT_EQ(status, 6);
  EXPECT_EQ(r.SetStatus(0x10), kRowtabBadArgument);
  EXPECT_EQ(r.SetStatus(kStatusAdded), 0);
  EXPECT_TRUE(r.IsAdded());
  EXPECT_TRUE(r.IsModified());  // a new row counts as changed
  EXPECT_FALSE(r.IsDeleted());
  r.SetArchiveBit(false);
  EXPECT_FALSE(r.IsArchived());
  r.GetStatus(status);
  // SetStatus replaced the earlier bits, and the rule that an added row counts as modified lives
  // in IsModified alone: the stored status is still exactly kStatusAdded.
  EXPECT_EQ(status, kStatusAdded);
}

TEST(RowtabRecords, UnboundAndPurgedRecordsAnswerUnbound) {
  CToDoTable table;
  CToDoRecord r(table, 0);
  std::string text;
  EXPECT_EQ(r.GetDescription(text), kRowtabUnbound);
  EXPECT_EQ(r.SetPriority(1), kRowtabUnbound);
  EXPECT_FALSE(r.Equals(r));
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  r.SetStatus(kStatusDeleted);
  EXPECT_EQ(table.PurgeDeletedRecords(), 0);
  EXPECT_EQ(table.GetRecordCount(), 0);
  EXPECT_FALSE(r.IsBound());  // the row is gone: no dangling access
  EXPECT_EQ(r.SetDescription("x"), kRowtabUnbound);
  // The yes-or-no queries have no error code to return, so an unbound record answers false; check
  // IsBound where the difference matters.
  EXPECT_FALSE(r.IsDeleted());
}

TEST(RowtabRecords, ToDoFieldsHoldTheirValues) {
  CToDoTable table;
  CToDoRecord r(table, 0);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  time_t due = 0;
  r.GetDueDate(due);
  EXPECT_EQ(due, maxDate);  // a new item has no due date
  EXPECT_EQ(r.SetDescription("Call the bank"), 0);
  EXPECT_EQ(r.SetNote("line 1\r\nline 2"), 0);
  EXPECT_EQ(r.SetDueDate(920764800), 0);
  EXPECT_EQ(r.SetPriority(5), 0);
  EXPECT_EQ(r.SetCompleted(true), 0);
  EXPECT_EQ(r.SetPrivate(true), 0);
  std::string d, n;
  int32_t p = 0;
  bool c = false, priv = false;
  r.GetDescription(d), r.GetNote(n), r.GetDueDate(due), r.GetPriority(p), r.GetCompleted(c),
      r.GetPrivate(priv);
  EXPECT_EQ(d, "Call the bank");
  EXPECT_EQ(n, "line 1\r\nline 2");
  EXPECT_EQ(due, 920764800);
  EXPECT_EQ(p, 5);
  EXPECT_TRUE(c);
  EXPECT_TRUE(priv);
}

TEST(RowtabRecords, SettersTrackChangesUnlessTrackingIsOff) {
  // Two switches govern tracking: the record's flag must be 0 and the table's own tracking must be
  // on. The last two cases turn off one each, and either is enough to keep the status unchanged.
  struct Case {
    const char* what;
    int16_t flag;
    bool tableTracking;
    int32_t startStatus;
    bool sameValue;
    int32_t expected;
  } cases[] = {
      {"tracked change", 0, true, kStatusNone, false, kStatusModified},
      {"same value", 0, true, kStatusNone, true, kStatusNone},
      {"added stays added", 0, true, kStatusAdded, false, kStatusAdded},
      {"deleted gains modified", 0, true, kStatusDeleted, false, kStatusDeleted | kStatusModified},
      {"archive walk", 1, true, kStatusNone, false, kStatusNone},
      {"scratch table", 0, false, kStatusNone, false, kStatusNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CToDoTable table;
    table.SetChangeTracking(c.tableTracking);
    CToDoRecord r(table, c.flag);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    r.SetStatus(c.startStatus);
    // A blank row has priority 0, so writing 0 is no change and 3 is one. For the deleted case, 3
    // adds the modified bit and keeps the deleted one.
    r.SetPriority(c.sameValue ? 0 : 3);
    int32_t status = -1;
    r.GetStatus(status);
    EXPECT_EQ(status, c.expected);
  }
}

TEST(RowtabRecords, DuplicateCopiesStateOnlyWhenAsked) {
  CToDoTable from, to;
  CToDoRecord src(from, 0);
  ASSERT_EQ(from.AppendBlankRecord(src), 0);
  src.SetRecordId(77);
  src.SetStatus(kStatusModified);
  src.SetArchiveBit(true);
  src.SetCategoryId(3);
  src.SetDescription("milk");
  for (int32_t copyState : {0, 1}) {
    SCOPED_TRACE(copyState);
    CToDoRecord dst(to, 0);
    ASSERT_EQ(to.AppendDuplicateRecord(src, dst, copyState), 0);
    uint32_t id = 0;
    int32_t cat = 0, status = 0;
    std::string text;
    dst.GetRecordId(id), dst.GetCategoryId(cat), dst.GetStatus(status), dst.GetDescription(text);
    EXPECT_EQ(text, "milk");
    EXPECT_EQ(cat, 3);
    // In the run with copyState 0 the source is archived and the copy is not, yet they are equal:
    // the archive bit is not part of a to-do record's content.
    EXPECT_TRUE(dst.Equals(src));
    EXPECT_EQ(id, copyState ? 77u : 0u);
    EXPECT_EQ(status, copyState ? kStatusModified : kStatusNone);
    EXPECT_EQ(dst.IsArchived(), copyState == 1);
    dst.SetDescription("eggs");  // the copy is a row of its own
    src.GetDescription(text);
    EXPECT_EQ(text, "milk");
  }
  CToDoRecord unbound(from, 0);
  CToDoRecord dst(to, 0);
  EXPECT_EQ(to.AppendDuplicateRecord(unbound, dst, 1), kRowtabUnbound);
  CBaseTable plain(0);
  CBaseRecord other(plain, 0);
  ASSERT_EQ(plain.AppendBlankRecord(other), 0);
  EXPECT_EQ(to.AppendDuplicateRecord(other, dst, 1), kRowtabBadArgument);  // another schema
  // The loop appended one row in each of its two runs; the two refused calls added none.
  EXPECT_EQ(to.GetRecordCount(), 2);
}

TEST(RowtabRecords, CopyFromTakesEveryFieldAndEqualsComparesContent) {
  CToDoTable table;
  CToDoRecord a(table, 0), b(table, 0);
  table.AppendBlankRecord(a);
  table.AppendBlankRecord(b);
  // The status is set before the note. A tracked change leaves an added row as added, so IsAdded
  // still holds for the copy below.
  a.SetRecordId(5), a.SetStatus(kStatusAdded), a.SetArchiveBit(true), a.SetNote("n");
  EXPECT_FALSE(b.Equals(a));
  ASSERT_EQ(b.CopyFrom(a), 0);
  EXPECT_TRUE(b.Equals(a));
  uint32_t id = 0;
  b.GetRecordId(id);
  EXPECT_EQ(id, 5u);
  EXPECT_TRUE(b.IsAdded());
  EXPECT_TRUE(b.IsArchived());
  b.SetRecordId(9);  // the base fields are not content
  EXPECT_TRUE(b.Equals(a));
  CToDoRecord unbound(table, 0);
  EXPECT_EQ(unbound.CopyFrom(a), -1);
}

TEST(RowtabIterator, WalksFindsAndPassesOverArchivedRowsWithFlag1) {
  CToDoTable table;
  Fill(table, {{10, 0, false, 0}, {20, 0, true, 0}, {30, 0, false, 0}});
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{10, 20, 30}));
  CToDoRecord r(table, 0);
  CBaseIterator it(table);
  // A new iterator stands before the first row, which is reported as -1; row positions themselves
  // count from 0.
  EXPECT_EQ(it.GetCurrentRowPosition(), -1);
  std::vector<uint32_t> live;
  for (int32_t rc = it.FindFirst(r, 1); rc == 0; rc = it.FindNext(r, 1)) {
    uint32_t id = 0;
    r.GetRecordId(id);
    live.push_back(id);
  }
  EXPECT_EQ(live, (std::vector<uint32_t>{10, 30}));
  EXPECT_NE(it.FindNext(r, 0), 0);  // stays at the end
  // The search covers the whole table wherever the iterator stands: it had run off the end, and
  // still finds id 20 at position 1.
  ASSERT_EQ(it.FindByRecordId(20, r, 0), 0);
  EXPECT_EQ(it.GetCurrentRowPosition(), 1);
  EXPECT_TRUE(r.IsArchived());
  EXPECT_EQ(it.FindByRecordId(99, r, 0), kRowtabNotFound);
  CToDoTable empty;
  CBaseIterator none(empty);
  EXPECT_NE(none.FindFirst(r, 0), 0);
}

TEST(RowtabIterator, SortsAreStableAndKeepRecordsBound) {
  CToDoTable table;
  Fill(table, {{0xFFFFFFF0u, kStatusNone, false, 2},
               {5, kStatusModified, false, 7},
               {3, kStatusNone, true, 2},
               {9, kStatusAdded, false, 0},
               {1, kStatusPending, false, 7},
               {4, kStatusDeleted, false, 1}});
  // This record stays bound to the row with id 5 through all three sorts, while the row's position
  // goes from 1 to 3, then 5, then 4.
  CToDoRecord held(table, 0);
  CBaseIterator it(table);
  ASSERT_EQ(it.FindByRecordId(5, held, 0), 0);

  ASSERT_EQ(it.SortByRecordId(), 0);
  // Compared as signed numbers, 0xFFFFFFF0 would be -16 and come first.
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{1, 3, 4, 5, 9, 0xFFFFFFF0u}));  // unsigned ids
  ASSERT_EQ(it.SortByCatId(), 0);
  // Categories run 0, 1, 2, 2, 7, 7. Rows of equal category keep the id order of the sort before,
  // so 3 precedes 0xFFFFFFF0 and 1 precedes 5.
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{9, 4, 3, 0xFFFFFFF0u, 1, 5}));
  ASSERT_EQ(it.SortByRecordStatus(), 0);
  // archived, deleted, pending first; then added and modified; then the rest
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{4, 3, 1, 9, 5, 0xFFFFFFF0u}));
  uint32_t id = 0;
  held.GetRecordId(id);
  EXPECT_EQ(id, 5u);
  EXPECT_TRUE(held.IsModified());
}

TEST(RowtabTables, PurgesAndTableString) {
  CToDoTable table;
  Fill(table, {{1, kStatusDeleted, false, 0},
               {2, kStatusNone, false, 0},
               {3, kStatusDeleted | kStatusModified, false, 0},
               {4, kStatusPending, false, 0}});
  // The deleted bit decides, whatever other bits are set: row 3 is also modified and still goes,
  // while the pending row 4 stays.
  ASSERT_EQ(table.PurgeDeletedRecords(), 0);
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{2, 4}));
  table.SetTableString("free text");
  EXPECT_EQ(table.GetTableString(), "free text");
  ASSERT_EQ(table.PurgeAllRecords(), 0);
  EXPECT_EQ(table.GetRecordCount(), 0);
}

TEST(RowtabTables, FieldsOfEachKind) {
  for (int32_t kind : {kFieldInteger, kFieldDate, kFieldString, kFieldBool}) {
    auto f = CBaseTable::ConstructProperField(kind);
    ASSERT_TRUE(f) << kind;
    EXPECT_EQ(f->GetKind(), kind);
  }
  // An unknown kind gives an empty pointer and no default field, so callers must test the result.
  EXPECT_FALSE(CBaseTable::ConstructProperField(2));
  CBoolField b;
  b.SetBool(true);
  EXPECT_TRUE(b.IsTrue());
  CIntegerField i;
  EXPECT_FALSE(i.Equals(b));
}

TEST(RowtabTables, InitTwiceAndFromTwoThreads) {
  EXPECT_EQ(InitTables5DLL(), 0);
  EXPECT_EQ(InitTables5DLL(), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([] {
      // Both threads repeat the initialisation while the other may be creating a table, so
      // initialising must not disturb a look-up in progress.
      for (int i = 0; i < 200; ++i) {
        InitTables5DLL();
        auto table = CreateTableByName("CToDoTable");
        // A fatal assertion returns from the lambda alone, so the other thread and the main test
        // carry on.
        ASSERT_TRUE(table);
      }
    });
  // Destroying a std::thread that is still joinable terminates the program, so both are joined
  // before the vector goes out of scope.
  for (auto& t : threads) t.join();
  auto table = CreateTableByName("CToDoTable");
  ASSERT_TRUE(table);
  EXPECT_STREQ(table->GetClassName(), "CToDoTable");
  EXPECT_FALSE(CreateTableByName("NoSuchTable"));
}

}  // namespace
