/*
 * Defines the expense table's columns and the expense record's own copying and comparison. The
 * table's constructor installs the schema, whose field order the ExpenseField indexes rely on.
 * AppendDuplicateRecord writes to the field objects directly, while the record's setters go
 * through the change tracking of CBaseRecord.
 */
#include "suite/rowtab21/rowtab_expense.h"

#include <memory>

#include "suite/rowtab21/rowtab21.h"

// The order must match ExpenseField, since records reach fields by position. With own fields
// starting at 3, the date is 3, text_1 is 7 and the private flag is 12.
void CExpenseSchema::DeclareFields() {
  AddField(kFieldDate, "date");
  AddField(kFieldInteger, "expense_type");
  AddField(kFieldInteger, "payment_method");
  AddField(kFieldInteger, "currency");
  AddField(kFieldString, "text_1");
  AddField(kFieldString, "text_2");
  AddField(kFieldString, "text_3");
  AddField(kFieldString, "text_4");
  AddField(kFieldString, "text_5");
  AddField(kFieldBool, "private");
}

CExpenseTable::CExpenseTable() : CBaseTable(kExpenseTableTag) {
  SetSchema(std::make_unique<CExpenseSchema>());
}

CExpenseTable::~CExpenseTable() = default;

namespace {

// The field's value as it stands, without the setters' change tracking: a
// copy is not a change.
bool CopyField(const CBaseRecord& source, CBaseRecord& target, int32_t index) {
  const CBaseField* from = source.GetField(index);
  CBaseField* to = target.GetField(index);
  // The static casts below rely on this check that both fields have the same kind.
  if (from == nullptr || to == nullptr || from->GetKind() != to->GetKind()) return false;
  switch (from->GetKind()) {
    case kFieldInteger:
      static_cast<CIntegerField*>(to)->SetValue(
          static_cast<const CIntegerField*>(from)->GetValue());
      return true;
    case kFieldDate:
      static_cast<CDateField*>(to)->SetValue(static_cast<const CDateField*>(from)->GetValue());
      return true;
    case kFieldString:
      static_cast<CStringField*>(to)->SetValue(static_cast<const CStringField*>(from)->GetValue());
      return true;
    case kFieldBool:
      static_cast<CBoolField*>(to)->SetValue(static_cast<const CBoolField*>(from)->GetValue());
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t CExpenseTable::AppendDuplicateRecord(const CBaseRecord& source, CBaseRecord& target,
                                             int32_t copyState) {
  if (dynamic_cast<CExpenseRecord*>(&target) == nullptr) return kRowtabBadArgument;
  // Any record on an expense row will do: the fields are read as fields.
  if (!source.IsBound() || source.GetTable().GetSchema().GetNumber() != kExpenseSchemaNumber)
    return -1;
  // Binds target to the new row, so it has to come before the field copies.
  if (CBaseTable::AppendBlankRecord(target) != 0) return -1;
  // The status field carries the archive bit beside the status bits.
  static constexpr int32_t kStateFields[] = {kFieldRecordId, kFieldStatus};
  static constexpr int32_t kContentFields[] = {kFieldCategory, kExpensePrivate, kExpenseDate,
                                               kExpenseType,   kExpensePayment, kExpenseCurrency,
                                               kExpenseText1,  kExpenseText2,   kExpenseText3,
                                               kExpenseText4,  kExpenseText5};
  // With other values the new row keeps the id and status that the append gave it.
  if (copyState == 1) {
    for (int32_t index : kStateFields)
      if (!CopyField(source, target, index)) return -1;
  }
  for (int32_t index : kContentFields)
    if (!CopyField(source, target, index)) return -1;
  return 0;
}

int32_t CExpenseRecord::GetText(int32_t number, std::string& text) const {
  if (number < 1 || number > kExpenseTextCount) return kRowtabUnbound;
  // Texts count from 1: number 3 reads kExpenseText1 + 2, which is kExpenseText3.
  return GetStringField(kExpenseText1 + number - 1, text);
}

int32_t CExpenseRecord::SetText(int32_t number, std::string text) {
  if (number < 1 || number > kExpenseTextCount) return kRowtabUnbound;
  return SetStringField(kExpenseText1 + number - 1, std::move(text));
}

bool CExpenseRecord::Equals(const CBaseRecord& other) const {
  if (!IsBound() || !other.IsBound()) return false;
  // Starts at the date, so id, status and category do not count. A record with too few fields
  // gives null here and compares unequal.
  for (int32_t index = kExpenseDate; index < kExpenseFieldCount; ++index) {
    const CBaseField* a = GetField(index);
    const CBaseField* b = other.GetField(index);
    if (a == nullptr || b == nullptr || !a->Equals(*b)) return false;
  }
  // The archive bit lives in the status field, which the loop skips, so it is compared separately.
  return IsArchived() == other.IsArchived();
}

int32_t CExpenseRecord::CopyFrom(const CBaseRecord& other) {
  if (!IsBound() || !other.IsBound()) return -1;
  // The base copies from field 0 on, so id, category and the status with its archive bit are
  // replaced too, and the copy itself does not mark the record modified.
  return CBaseRecord::CopyFrom(other);
}
