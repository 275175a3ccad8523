/*
 * A record is a handle on a table row, not a copy: several records may share one row and see each
 * other's changes. Access goes through GetField, and the typed accessors turn its null, or a field
 * of the wrong kind, into kRowtabUnbound. The typed field setters pass through SetTracked, which
 * may mark the row modified, while those for id, category, status and archive bit write directly.
 */
#include "suite/rowtab21/rowtab21.h"
#include "suite/rowtab21/rowtab_row.h"

CBaseRecord::CBaseRecord(CBaseTable& table, int16_t flag) : table_(&table), tracking_(flag != 1) {}

bool CBaseRecord::IsBound() const {
  // The shared pointer keeps the row's memory, but only the live flag tells whether the row still
  // counts.
  return row_ && row_->live;
}

bool CBaseRecord::IsChangeTracking() const {
  // The record's own flag and the row's must both be on; either one can switch tracking off.
  return tracking_ && IsBound() && row_->tracking;
}

CBaseField* CBaseRecord::GetField(int32_t index) const {
  if (!IsBound() || index < 0 || static_cast<size_t>(index) >= row_->fields.size()) return nullptr;
  return row_->fields[index].get();
}

namespace {
template <typename Field>
Field* As(CBaseField* field) {
  return dynamic_cast<Field*>(field);
}
}  // namespace

int32_t CBaseRecord::StatusWord() const {
  auto* f = As<CIntegerField>(GetField(kFieldStatus));
  // An unbound record gives 0, so the status tests below answer false for it. IsNone has to check
  // the binding itself, as 0 would otherwise pass for "no status".
  return f ? f->GetValue() : 0;
}

int32_t CBaseRecord::GetRecordId(uint32_t& id) const {
  auto* f = As<CIntegerField>(GetField(kFieldRecordId));
  if (!f) return kRowtabUnbound;
  id = static_cast<uint32_t>(f->GetValue());
  return 0;
}

int32_t CBaseRecord::SetRecordId(uint32_t id) {
  auto* f = As<CIntegerField>(GetField(kFieldRecordId));
  if (!f) return kRowtabUnbound;
  // A changed id may break the sorted order that the binary search in FindByRecordId needs;
  // writing the same id keeps it.
  if (static_cast<uint32_t>(f->GetValue()) != id) table_->ForgetIdOrder();
  f->SetValue(static_cast<int32_t>(id));
  return 0;
}

int32_t CBaseRecord::GetCategoryId(int32_t& category) const {
  return GetIntField(kFieldCategory, category);
}

int32_t CBaseRecord::SetCategoryId(int32_t category) {
  auto* f = As<CIntegerField>(GetField(kFieldCategory));
  if (!f) return kRowtabUnbound;
  // Not tracked: moving a record to another category this way leaves its status alone.
  f->SetValue(category);
  return 0;
}

int32_t CBaseRecord::GetStatus(int32_t& status) const {
  if (!IsBound()) return kRowtabUnbound;
  status = StatusWord() & kStatusMask;
  return 0;
}

int32_t CBaseRecord::SetStatus(int32_t status) {
  auto* f = As<CIntegerField>(GetField(kFieldStatus));
  if (!f) return kRowtabUnbound;
  if (status & ~kStatusMask) return kRowtabBadArgument;
  // Replaces the status bits but keeps the archive flag: an archived, modified row set to 0 is
  // still archived.
  f->SetValue((f->GetValue() & kArchiveFlag) | status);
  return 0;
}

int32_t CBaseRecord::SetArchiveBit(bool on) {
  auto* f = As<CIntegerField>(GetField(kFieldStatus));
  if (!f) return kRowtabUnbound;
  f->SetValue(on ? (f->GetValue() | kArchiveFlag) : (f->GetValue() & ~kArchiveFlag));
  return 0;
}

bool CBaseRecord::IsNone() const {
  return IsBound() && (StatusWord() & kStatusMask) == 0;
}
bool CBaseRecord::IsAdded() const {
  return StatusWord() & kStatusAdded;
}
bool CBaseRecord::IsModified() const {
  return StatusWord() & (kStatusAdded | kStatusModified);
}
bool CBaseRecord::IsDeleted() const {
  return StatusWord() & kStatusDeleted;
}
bool CBaseRecord::IsPending() const {
  return StatusWord() & kStatusPending;
}
bool CBaseRecord::IsArchived() const {
  return StatusWord() & kArchiveFlag;
}

void CBaseRecord::MarkModified() {
  auto* f = As<CIntegerField>(GetField(kFieldStatus));
  // Adds the bit to the word, so the other status bits and the archive flag stay.
  if (f) f->SetValue(f->GetValue() | kStatusModified);
}

bool CBaseRecord::Equals(const CBaseRecord& other) const {
  if (!IsBound() || !other.IsBound()) return false;
  const auto& a = row_->fields;
  const auto& b = other.row_->fields;
  if (a.size() != b.size()) return false;
  // Id, status and category are skipped: two rows with the same content are equal whatever their
  // ids.
  for (size_t i = kFirstOwnField; i < a.size(); ++i)
    if (!a[i]->Equals(*b[i])) return false;
  return true;
}

int32_t CBaseRecord::CopyFrom(const CBaseRecord& other) {
  if (!IsBound() || !other.IsBound()) return -1;
  auto& a = row_->fields;
  const auto& b = other.row_->fields;
  if (a.size() != b.size()) return -1;
  // All kinds are checked before the first write, so a refused copy leaves the row untouched.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i]->GetKind() != b[i]->GetKind()) return -1;
  if (row_ == other.row_) return 0;
  if (!a[kFieldRecordId]->Equals(*b[kFieldRecordId])) table_->ForgetIdOrder();
  // The field objects are replaced, not assigned, so pointers got earlier from GetField on this
  // row are no longer valid.
  for (size_t i = 0; i < a.size(); ++i) a[i] = b[i]->Clone();
  return 0;
}

// Sums the value sizes, with one byte extra for each string. An expense row with empty texts and
// an 8-byte time_t takes 12 for the leading three fields, 8 for the date, 12 for three integers, 5
// for the texts and 1 for the flag: 38. Setting one text to "taxi" makes it 42.
int32_t CBaseRecord::GetRawDataSize() const {
  if (!IsBound()) return 0;
  size_t size = 0;
  for (const auto& f : row_->fields) {
    if (auto* s = dynamic_cast<const CStringField*>(f.get()))
      size += s->GetValue().size() + 1;
    else if (f->GetKind() == kFieldDate)
      size += sizeof(time_t);
    else if (f->GetKind() == kFieldBool)
      size += 1;
    else
      size += sizeof(int32_t);
  }
  return static_cast<int32_t>(size);
}

template <typename Field, typename Value>
int32_t CBaseRecord::SetTracked(int32_t index, Value value) {
  auto* f = As<Field>(GetField(index));
  if (!f) return kRowtabUnbound;
  // Compared before the store, because the old value is overwritten and the new one moved away.
  const bool changed = !(f->GetValue() == value);
  if (changed && index == kFieldRecordId) table_->ForgetIdOrder();
  f->SetValue(std::move(value));
  // With status 0, writing 4 over 3 gives status 2, and writing 3 over 3 leaves 0. An added row
  // stays at 1, as it is already new.
  if (changed && IsChangeTracking() && !(StatusWord() & kStatusAdded)) MarkModified();
  return 0;
}

// As in the other typed getters, value is left untouched when the call fails.
int32_t CBaseRecord::GetIntField(int32_t index, int32_t& value) const {
  auto* f = As<CIntegerField>(GetField(index));
  if (!f) return kRowtabUnbound;
  value = f->GetValue();
  return 0;
}
int32_t CBaseRecord::SetIntField(int32_t index, int32_t value) {
  return SetTracked<CIntegerField>(index, value);
}

int32_t CBaseRecord::GetDateField(int32_t index, time_t& value) const {
  auto* f = As<CDateField>(GetField(index));
  if (!f) return kRowtabUnbound;
  value = f->GetValue();
  return 0;
}
int32_t CBaseRecord::SetDateField(int32_t index, time_t value) {
  return SetTracked<CDateField>(index, value);
}

int32_t CBaseRecord::GetStringField(int32_t index, std::string& value) const {
  auto* f = As<CStringField>(GetField(index));
  if (!f) return kRowtabUnbound;
  value = f->GetValue();
  return 0;
}
int32_t CBaseRecord::SetStringField(int32_t index, std::string value) {
  // The string is moved on to the field, which saves copying it again.
  return SetTracked<CStringField>(index, std::move(value));
}

int32_t CBaseRecord::GetBoolField(int32_t index, bool& value) const {
  auto* f = As<CBoolField>(GetField(index));
  if (!f) return kRowtabUnbound;
  value = f->GetValue();
  return 0;
}
int32_t CBaseRecord::SetBoolField(int32_t index, bool value) {
  return SetTracked<CBoolField>(index, value);
}
