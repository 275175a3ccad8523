#include <algorithm>

#include "suite/rowtab21/rowtab21.h"
#include "suite/rowtab21/rowtab_row.h"

namespace {
int32_t IntOf(const Row& row, int32_t index) {
  return static_cast<const CIntegerField&>(*row.fields[index]).GetValue();
}

int StatusGroup(const Row& row) {
  const int32_t word = IntOf(row, kFieldStatus);
  if (word & (kArchiveFlag | kStatusDeleted | kStatusPending)) return 0;
  if (word & (kStatusAdded | kStatusModified)) return 1;
  return 2;
}

template <typename Key>
int32_t SortRows(std::vector<std::shared_ptr<Row>>& rows, Key key) {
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
  for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
    if (static_cast<uint32_t>(IntOf(*rows[i], kFieldRecordId)) == id) {
      position_ = i;
      record.table_ = table_;
      record.row_ = rows[i];
      return 0;
    }
  }
  return kRowtabNotFound;
}

int32_t CBaseIterator::SortByRecordId() {
  return SortRows(table_->rows_,
                  [](const Row& r) { return static_cast<uint32_t>(IntOf(r, kFieldRecordId)); });
}

int32_t CBaseIterator::SortByCatId() {
  return SortRows(table_->rows_, [](const Row& r) { return IntOf(r, kFieldCategory); });
}

int32_t CBaseIterator::SortByRecordStatus() {
  return SortRows(table_->rows_, StatusGroup);
}
