/*
 * Keeps a table's rows in memory and binds records to them. Rows are shared with the records, so
 * whatever drops a row first sets its live flag to false, by which a record still holding it can
 * tell. Appending goes through NewRow, which lays out fields by the schema, and then updates the
 * flag that says whether rows are still in id order. Reading and writing files is left to
 * TableStore.
 */
#include <algorithm>

#include "suite/rowtab21/rowtab21.h"
#include "suite/rowtab21/rowtab_row.h"
#include "suite/rowtab21/rowtab_store.h"

CBaseSchema::CBaseSchema(uint32_t number) : number_(number) {
  // The order must match the BaseField numbers, by which rows are indexed.
  fields_ = {{kFieldInteger, "record_id"}, {kFieldInteger, "status"}, {kFieldInteger, "category"}};
}

void CBaseSchema::AddField(int32_t kind, std::string name) {
  fields_.push_back({kind, std::move(name)});
}

// Gives name:kind pairs joined by commas. Renaming, reordering or adding a field changes the text,
// and CheckMeta then refuses files written before.
std::string CBaseSchema::Describe() const {
  std::string text;
  for (const FieldSpec& f : fields_) {
    if (!text.empty()) text += ',';
    text += f.name + ':' + std::to_string(f.kind);
  }
  return text;
}

// The plain schema keeps schema_ from being null until a derived constructor calls SetSchema.
CBaseTable::CBaseTable(uint32_t tag) : tag_(tag), schema_(std::make_unique<CBaseSchema>(0)) {}

CBaseTable::~CBaseTable() {
  // Records may outlive the table, so their rows are marked dead here.
  Clear();
}

void CBaseTable::SetSchema(std::unique_ptr<CBaseSchema> schema) {
  // Called here because a virtual call from the CBaseSchema constructor would not reach the
  // derived class. Existing rows have the old layout and are dropped below.
  schema->DeclareFields();
  schema_ = std::move(schema);
  Clear();
}

void CBaseTable::Clear() {
  for (auto& row : rows_) row->live = false;
  rows_.clear();
  sortedById_ = false;
  categories_.DeleteAllCategories(1);
  tableString_.clear();
}

std::shared_ptr<Row> CBaseTable::NewRow() const {
  auto row = std::make_shared<Row>();
  for (const FieldSpec& spec : schema_->GetFields()) {
    row->fields.push_back(::ConstructProperField(spec.kind));
  }
  // Copied once: a later SetChangeTracking on the table does not reach this row.
  row->tracking = tracking_;
  return row;
}

std::unique_ptr<CBaseField> CBaseTable::ConstructProperField(int32_t kind) {
  return ::ConstructProperField(kind);
}

int32_t CBaseTable::PurgeDeletedRecords() {
  // Keeps the survivors in order, so sortedById_ stays valid, and keeps the dropped pointers
  // intact behind them, which std::remove_if would not. A word of 0x104 is dropped, 0x102 stays.
  auto dead = std::stable_partition(rows_.begin(), rows_.end(), [](const auto& row) {
    return !(static_cast<const CIntegerField&>(*row->fields[kFieldStatus]).GetValue() &
             kStatusDeleted);
  });
  for (auto it = dead; it != rows_.end(); ++it) (*it)->live = false;
  rows_.erase(dead, rows_.end());
  return 0;
}

int32_t CBaseTable::PurgeAllRecords() {
  for (auto& row : rows_) row->live = false;
  rows_.clear();
  return 0;
}

// A row appended with an id no smaller than the last row's leaves the table as
// a stable sort by id would: a sync that adds handheld records in id order
// then never sorts again.
void CBaseTable::KeepIdOrderAfterAppend() {
  if (!sortedById_ || rows_.size() < 2) return;
  const auto idOf = [](const Row& row) {
    return static_cast<uint32_t>(
        static_cast<const CIntegerField&>(*row.fields[kFieldRecordId]).GetValue());
  };
  // Compared unsigned. After id 5, a blank row with id 0 breaks the order; an equal id does not.
  if (idOf(*rows_[rows_.size() - 2]) > idOf(*rows_.back())) ForgetIdOrder();
}

int32_t CBaseTable::AppendBlankRecord(CBaseRecord& record) {
  rows_.push_back(NewRow());
  KeepIdOrderAfterAppend();
  record.table_ = this;
  record.row_ = rows_.back();
  return 0;
}

int32_t CBaseTable::AppendDuplicateRecord(const CBaseRecord& source, CBaseRecord& target,
                                          int32_t copyState) {
  if (!source.IsBound()) return kRowtabUnbound;
  const auto& from = source.row_->fields;
  const auto& specs = schema_->GetFields();
  if (from.size() != specs.size()) return kRowtabBadArgument;
  // The source may come from another table; only the number and kinds of its fields must match.
  // Nothing has been changed yet when this fails.
  for (size_t i = 0; i < specs.size(); ++i)
    if (!from[i] || from[i]->GetKind() != specs[i].kind) return kRowtabBadArgument;
  auto row = NewRow();
  for (size_t i = kFieldCategory; i < specs.size(); ++i) row->fields[i] = from[i]->Clone();
  if (copyState == 1) {
    row->fields[kFieldRecordId] = from[kFieldRecordId]->Clone();
    row->fields[kFieldStatus] = from[kFieldStatus]->Clone();
  }
  rows_.push_back(std::move(row));
  KeepIdOrderAfterAppend();
  target.table_ = this;
  // Bound last, so target may be the same record as source.
  target.row_ = rows_.back();
  return 0;
}

int32_t CBaseTable::OpenFrom(const std::string& path, int32_t /*flag*/) {
  return TableStore::Load(*this, path);
}

int32_t CBaseTable::SaveTo(const std::string& path) {
  return TableStore::Save(*this, path);
}
