// Finding rows by record id in a table sorted by id, and everything that puts
// a sorted table out of id order again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/rowtab21/rowtab21.h"
#include "tests/support/temp_home.h"

namespace {

// Rows with the given ids, each with its row number as category, so that a
// found row tells which one it is.
void Fill(CToDoTable& table, const std::vector<uint32_t>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) {
    CToDoRecord r(table, 1);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    r.SetRecordId(ids[i]);
    r.SetCategoryId(static_cast<int32_t>(i));
  }
}

// The original row number (its category) of the row found for the id, -1 when none.
int32_t Found(CToDoTable& table, uint32_t id) {
  CToDoRecord r(table, 1);
  CBaseIterator it(table);
  if (it.FindByRecordId(id, r, 0) != 0) return -1;
  uint32_t got = 0;
  r.GetRecordId(got);
  EXPECT_EQ(got, id);
  int32_t category = -1;
  r.GetCategoryId(category);
  return category;
}

std::vector<uint32_t> Ids(CToDoTable& table) {
  std::vector<uint32_t> ids;
  CToDoRecord r(table, 1);
  CBaseIterator it(table);
  for (int32_t rc = it.FindFirst(r, 0); rc == 0; rc = it.FindNext(r, 0)) {
    uint32_t id = 0;
    r.GetRecordId(id);
    ids.push_back(id);
  }
  return ids;
}

// Ids spread so that a binary search over stale order lands beside the row.
const std::vector<uint32_t> kIds = {40, 10, 70, 20, 60, 30, 50};

TEST(RowtabIdLookup, SortedTableFindsEveryIdAndNoOther) {
  CToDoTable table;
  Fill(table, kIds);
  CBaseIterator it(table);
  ASSERT_EQ(it.SortByRecordId(), 0);
  ASSERT_EQ(it.SortByRecordId(), 0);  // a second sort leaves the order as it is
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70}));
  for (size_t i = 0; i < kIds.size(); ++i) EXPECT_EQ(Found(table, kIds[i]), int32_t(i));
  for (uint32_t missing : {0u, 5u, 15u, 65u, 75u, 0xFFFFFFFFu})
    EXPECT_EQ(Found(table, missing), -1);

  CToDoRecord r(table, 1);
  CBaseIterator finder(table);
  ASSERT_EQ(finder.FindByRecordId(50, r, 0), 0);
  EXPECT_EQ(finder.GetCurrentRowPosition(), 4);  // the row number in sorted order
}

TEST(RowtabIdLookup, DuplicateIdsFindTheFirstRowWithTheId) {
  // Unsorted: the first in row order.
  CToDoTable table;
  Fill(table, {9, 5, 1, 5, 5, 9, 5, 5, 5, 5});
  EXPECT_EQ(Found(table, 5), 1);
  EXPECT_EQ(Found(table, 9), 0);
  // Sorted (a stable sort): still the first of the equal rows, wherever the
  // search happens to land inside them.
  CBaseIterator it(table);
  ASSERT_EQ(it.SortByRecordId(), 0);
  EXPECT_EQ(Found(table, 5), 1);
  EXPECT_EQ(Found(table, 9), 0);
  EXPECT_EQ(Found(table, 1), 2);
}

// Each change happens after a sort and must leave the table findable and
// sortable again: a lookup that still trusted the old order would miss rows.
struct OrderBreaker {
  const char* name;
  void (*change)(CToDoTable& table);
  std::vector<uint32_t> sortedAfter;  // the ids after sorting again
  uint32_t findId;
  int32_t findRow;  // original row number (category) of the row found
};

void AppendSmallId(CToDoTable& table) {
  CToDoRecord r(table, 1);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  r.SetRecordId(15);
  r.SetCategoryId(7);
}

void AppendBlank(CToDoTable& table) {
  CToDoRecord r(table, 1);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);  // id 0, category 0
}

void AppendDuplicateRecordWithState(CToDoTable& table) {
  CToDoTable other;
  Fill(other, {25});
  CToDoRecord source(other, 1), target(table, 1);
  CBaseIterator(other).FindFirst(source, 0);
  source.SetCategoryId(8);
  ASSERT_EQ(table.AppendDuplicateRecord(source, target, 1), 0);
}

void SetIdOfLargest(CToDoTable& table) {
  CToDoRecord r(table, 1);
  ASSERT_EQ(CBaseIterator(table).FindByRecordId(70, r, 0), 0);
  ASSERT_EQ(r.SetRecordId(5), 0);
}

// A record class that writes the id field through the typed setters.
class RawIdRecord : public CToDoRecord {
 public:
  using CToDoRecord::CToDoRecord;
  int32_t SetIdField(uint32_t id) { return SetIntField(kFieldRecordId, static_cast<int32_t>(id)); }
};

void SetIdThroughTheField(CToDoTable& table) {
  RawIdRecord r(table, 1);
  ASSERT_EQ(CBaseIterator(table).FindByRecordId(70, r, 0), 0);
  ASSERT_EQ(r.SetIdField(5), 0);
}

void CopyFromAnotherId(CToDoTable& table) {
  CToDoRecord a(table, 1), b(table, 1);
  ASSERT_EQ(CBaseIterator(table).FindByRecordId(10, a, 0), 0);
  ASSERT_EQ(CBaseIterator(table).FindByRecordId(60, b, 0), 0);
  ASSERT_EQ(a.CopyFrom(b), 0);  // row 1 now holds id 60, category 4
}

void SortByCategory(CToDoTable& table) {
  // Categories in reverse of the id order.
  CToDoRecord r(table, 1);
  CBaseIterator it(table);
  for (int32_t rc = it.FindFirst(r, 0); rc == 0; rc = it.FindNext(r, 0)) {
    uint32_t id = 0;
    r.GetRecordId(id);
    r.SetCategoryId(100 - static_cast<int32_t>(id));
  }
  ASSERT_EQ(CBaseIterator(table).SortByCatId(), 0);
}

void SortByStatus(CToDoTable& table) {
  CToDoRecord r(table, 1);
  ASSERT_EQ(CBaseIterator(table).FindByRecordId(60, r, 0), 0);
  r.SetStatus(kStatusPending);
  ASSERT_EQ(CBaseIterator(table).SortByRecordStatus(), 0);
}

void PurgeDeleted(CToDoTable& table) {
  CToDoRecord r(table, 1);
  ASSERT_EQ(CBaseIterator(table).FindByRecordId(30, r, 0), 0);
  r.SetStatus(kStatusDeleted);
  ASSERT_EQ(table.PurgeDeletedRecords(), 0);
}

TEST(RowtabIdLookup, EveryChangeThatBreaksTheOrderIsSeen) {
  const OrderBreaker cases[] = {
      {"a row appended", AppendSmallId, {10, 15, 20, 30, 40, 50, 60, 70}, 15, 7},
      {"a blank row appended", AppendBlank, {0, 10, 20, 30, 40, 50, 60, 70}, 0, 0},
      {"a duplicate appended",
       AppendDuplicateRecordWithState,
       {10, 20, 25, 30, 40, 50, 60, 70},
       25,
       8},
      {"an id changed", SetIdOfLargest, {5, 10, 20, 30, 40, 50, 60}, 5, 2},
      {"an id set through its field", SetIdThroughTheField, {5, 10, 20, 30, 40, 50, 60}, 5, 2},
      {"an id copied over", CopyFromAnotherId, {20, 30, 40, 50, 60, 60, 70}, 60, 4},
      {"a sort by category", SortByCategory, {10, 20, 30, 40, 50, 60, 70}, 20, 80},
      {"a sort by status", SortByStatus, {10, 20, 30, 40, 50, 60, 70}, 20, 3},
      {"a purge", PurgeDeleted, {10, 20, 40, 50, 60, 70}, 20, 3},
  };
  for (const OrderBreaker& c : cases) {
    SCOPED_TRACE(c.name);
    CToDoTable table;
    Fill(table, kIds);
    ASSERT_EQ(CBaseIterator(table).SortByRecordId(), 0);
    c.change(table);
    EXPECT_EQ(Found(table, c.findId), c.findRow);
    for (uint32_t id : c.sortedAfter) EXPECT_NE(Found(table, id), -1) << id;
    ASSERT_EQ(CBaseIterator(table).SortByRecordId(), 0);
    EXPECT_EQ(Ids(table), c.sortedAfter);
    EXPECT_EQ(Found(table, c.findId), c.findRow);
  }
}

// A sync appends handheld records in id order to a sorted table: those rows
// keep the table sorted, and every id, the equal ones too, is still found.
TEST(RowtabIdLookup, RowsAppendedInIdOrderAreFoundWithoutAnotherSort) {
  CToDoTable table;
  Fill(table, kIds);
  ASSERT_EQ(CBaseIterator(table).SortByRecordId(), 0);
  CToDoTable source;
  Fill(source, {70, 80, 95, 90});
  CToDoRecord from(source, 1);
  CBaseIterator walk(source);
  int32_t row = 20;
  for (int32_t rc = walk.FindFirst(from, 0); rc == 0; rc = walk.FindNext(from, 0)) {
    from.SetCategoryId(row++);
    CToDoRecord to(table, 1);
    ASSERT_EQ(table.AppendDuplicateRecord(from, to, 1), 0);
  }
  EXPECT_EQ(Found(table, 70), 2);  // the first of the two rows with 70
  EXPECT_EQ(Found(table, 80), 21);
  EXPECT_EQ(Found(table, 95), 22);
  EXPECT_EQ(Found(table, 90), 23);  // appended out of order: found by a walk
  ASSERT_EQ(CBaseIterator(table).SortByRecordId(), 0);
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70, 70, 80, 90, 95}));
  EXPECT_EQ(Found(table, 90), 23);
}

TEST(RowtabIdLookup, ReloadedTableIsSortedAgainBeforeABinarySearch) {
  testsupport::TempHome home;
  const std::string path = home.path() + "/ids.dat";
  {
    CToDoTable unsorted;
    Fill(unsorted, kIds);
    ASSERT_EQ(unsorted.SaveTo(path), 0);
  }
  CToDoTable table;
  Fill(table, {1, 2, 3});
  ASSERT_EQ(CBaseIterator(table).SortByRecordId(), 0);
  ASSERT_EQ(table.OpenFrom(path, 0), 0);  // the file's rows, in its order
  for (size_t i = 0; i < kIds.size(); ++i) EXPECT_EQ(Found(table, kIds[i]), int32_t(i));
  ASSERT_EQ(CBaseIterator(table).SortByRecordId(), 0);
  EXPECT_EQ(Ids(table), (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70}));
}

}  // namespace
