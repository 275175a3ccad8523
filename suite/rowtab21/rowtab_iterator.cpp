/*
 * Walks, searches and sorts a table's rows, binding the caller's record to the row it finds. The
 * sorts reorder the table's own row list, so every iterator on that table sees the new order, and
 * a position held from before may then stand on another row. The table remembers whether it is in
 * id order, which decides how FindByRecordId searches.
 */
#include <algorithm>

#include "suite/rowtab21/rowtab21.h"
#include "suite/rowtab21/rowtab_row.h"

namespace {
int32_t IntOf(const Row& row, int32_t index) {
  return static_cast<const CIntegerField&>(*row.fields[index]).GetValue();
}

uint32_t IdOf(const Row& row) {
  // Ids compare as unsigned in both the sort and the search: 0x80000000 comes after 0x7FFFFFFF.
  return static_cast<uint32_t>(IntOf(row, kFieldRecordId));
}

// The first test wins: a modified row that is also archived falls in group 0, not 1. Unchanged
// rows come last.
int StatusGroup(const Row& row) {
  const int32_t word = IntOf(row, kFieldStatus);
  if (word & (kArchiveFlag | kStatusDeleted | kStatusPending)) return 0;
  if (word & (kStatusAdded | kStatusModified)) return 1;
  return 2;
}

template <typename Key>
int32_t SortRows(std::vector<std::shared_ptr<Row>>& rows, Key key) {
  // Stable, so rows with equal keys keep their earlier order.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return key(*a) < key(*b); });
  return 0;
}
}  // namespace

int32_t CBaseIterator::Bind(int32_t from, CBaseRecord& record, int32_t flag) {
  const auto& rows = table_->rows_;
  for (int32_t i = std::max(from, 0); i < static_cast<int32_t>(rows.size()); ++i) {
    if (flag == 1 && (IntOf(*rows[i], kFieldStatus) & kArchiveFlag)) continue;
    position_ = i;
    record.table_ = table_;
    record.row_ = rows[i];
    return 0;
  }
  // Past the end, so further FindNext calls also fail. The record keeps whatever binding it had.
  position_ = static_cast<int32_t>(rows.size());
  return -1;
}

int32_t CBaseIterator::FindFirst(CBaseRecord& record, int32_t flag) {
  return Bind(0, record, flag);
}

int32_t CBaseIterator::FindNext(CBaseRecord& record, int32_t flag) {
  return Bind(position_ + 1, record, flag);
}

int32_t CBaseIterator::FindByRecordId(uint32_t id, CBaseRecord& record, int32_t /*flag*/) {
  const auto& rows = table_->rows_;
  auto found = rows.end();
  if (table_->sortedById_) {
    // Binary search is valid only in ascending id order. With duplicate ids, both branches give
    // the first in row order.
    found = std::lower_bound(rows.begin(), rows.end(), id,
                             [](const auto& row, uint32_t key) { return IdOf(*row) < key; });
    if (found != rows.end() && IdOf(**found) != id) found = rows.end();
  } else {
    found =
        std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return IdOf(*row) == id; });
  }
  if (found == rows.end()) return kRowtabNotFound;
  position_ = static_cast<int32_t>(found - rows.begin());
  record.table_ = table_;
  record.row_ = *found;
  return 0;
}

int32_t CBaseIterator::SortByRecordId() {
  if (table_->sortedById_) return 0;
  SortRows(table_->rows_, IdOf);
  table_->sortedById_ = true;
  return 0;
}

int32_t CBaseIterator::SortByCatId() {
  // The id order must be given up because the rows are about to move.
  table_->ForgetIdOrder();
  return SortRows(table_->rows_, [](const Row& r) { return IntOf(r, kFieldCategory); });
}

int32_t CBaseIterator::SortByRecordStatus() {
  table_->ForgetIdOrder();
  return SortRows(table_->rows_, StatusGroup);
}
