/*
 * Implements comparison, copying and creation for the four field kinds. The Equals methods share
 * one template, and ConstructProperField turns a kind number into a field holding its default
 * value.
 */
#include "suite/rowtab21/rowtab_fields.h"

#include "suite/rowtab21/rowtab21.h"

namespace {
template <typename Field>
bool SameValue(const Field& self, const CBaseField& other) {
  // A field of another kind fails the cast and is unequal, so integer 1 never equals boolean true.
  const auto* that = dynamic_cast<const Field*>(&other);
  return that && that->GetValue() == self.GetValue();
}
}  // namespace

bool CIntegerField::Equals(const CBaseField& other) const {
  return SameValue(*this, other);
}
std::unique_ptr<CBaseField> CIntegerField::Clone() const {
  return std::make_unique<CIntegerField>(*this);
}

// A new date field reads as "no date"; a zero here would be a real day in 1970.
CDateField::CDateField() : value_(maxDate) {}
bool CDateField::Equals(const CBaseField& other) const {
  return SameValue(*this, other);
}
std::unique_ptr<CBaseField> CDateField::Clone() const {
  return std::make_unique<CDateField>(*this);
}

bool CStringField::Equals(const CBaseField& other) const {
  return SameValue(*this, other);
}
std::unique_ptr<CBaseField> CStringField::Clone() const {
  return std::make_unique<CStringField>(*this);
}

bool CBoolField::Equals(const CBaseField& other) const {
  return SameValue(*this, other);
}
std::unique_ptr<CBaseField> CBoolField::Clone() const {
  return std::make_unique<CBoolField>(*this);
}

std::unique_ptr<CBaseField> ConstructProperField(int32_t kind) {
  switch (kind) {
    case kFieldInteger:
      return std::make_unique<CIntegerField>();
    case kFieldDate:
      return std::make_unique<CDateField>();
    case kFieldString:
      return std::make_unique<CStringField>();
    case kFieldBool:
      return std::make_unique<CBoolField>();
    default:
      // Callers must check for null before using the result.
      return nullptr;
  }
}
