// Typed fields of a table row. Kinds are 1 integer, 3 date, 5 string and 6
// boolean.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#define ROWTAB_API __attribute__((visibility("default")))

// ConstructProperField switches on these numbers and GetKind returns them, so a new kind needs a
// value here, a class and a case there.
enum FieldKind : int32_t {
  kFieldInteger = 1,
  kFieldDate = 3,
  kFieldString = 5,
  kFieldBool = 6,
};

// The common base through which a row holds its fields. Code that needs the value first finds the
// concrete class, by GetKind or a dynamic cast. Setting a value on a field marks no record as
// modified; that is done by the record's setters.
class ROWTAB_API CBaseField {
 public:
  virtual ~CBaseField() = default;
  virtual int32_t GetKind() const = 0;
  virtual bool Equals(const CBaseField& other) const = 0;
  // An independent copy owned by the caller, so that CBaseRecord::CopyFrom never leaves two rows
  // sharing a field.
  virtual std::unique_ptr<CBaseField> Clone() const = 0;
};

class ROWTAB_API CIntegerField : public CBaseField {
 public:
  // Record ids are kept here too, cast from unsigned: id 0xFFFFFFFF is held as -1.
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }
  int32_t GetKind() const override { return kFieldInteger; }
  bool Equals(const CBaseField& other) const override;
  std::unique_ptr<CBaseField> Clone() const override;

 private:
  int32_t value_ = 0;
};

class ROWTAB_API CDateField : public CBaseField {
 public:
  CDateField();
  time_t GetValue() const { return value_; }
  void SetValue(time_t value) { value_ = value; }
  int32_t GetKind() const override { return kFieldDate; }
  bool Equals(const CBaseField& other) const override;
  std::unique_ptr<CBaseField> Clone() const override;

 private:
  time_t value_;
};

class ROWTAB_API CStringField : public CBaseField {
 public:
  // The reference points into the field and ends with it, for instance when CopyFrom replaces the
  // row's fields.
  const std::string& GetValue() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  int32_t GetKind() const override { return kFieldString; }
  bool Equals(const CBaseField& other) const override;
  std::unique_ptr<CBaseField> Clone() const override;

 private:
  std::string value_;
};

class ROWTAB_API CBoolField : public CBaseField {
 public:
  bool GetValue() const { return value_; }
  void SetValue(bool value) { value_ = value; }
  // Same effect as SetValue, as IsTrue is the same as GetValue.
  void SetBool(bool value) { value_ = value; }
  bool IsTrue() const { return value_; }
  int32_t GetKind() const override { return kFieldBool; }
  bool Equals(const CBaseField& other) const override;
  std::unique_ptr<CBaseField> Clone() const override;

 private:
  bool value_ = false;
};

// A new field of the kind with its empty value; null for an unknown kind.
ROWTAB_API std::unique_ptr<CBaseField> ConstructProperField(int32_t kind);
