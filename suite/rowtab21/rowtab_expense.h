// The expense table and its record: date (maxDate: no date), expense type,
// payment method, currency, five texts and the private flag. The archive flag
// that the handheld's record carries beside them is the library's archive bit.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "suite/rowtab21/rowtab_table.h"

#define ROWTAB_API __attribute__((visibility("default")))

enum ExpenseField : int32_t {
  kExpenseDate = kFirstOwnField,
  kExpenseType,
  kExpensePayment,
  kExpenseCurrency,
  kExpenseText1,
  kExpenseText2,
  kExpenseText3,
  kExpenseText4,
  kExpenseText5,
  kExpensePrivate,
  kExpenseFieldCount,
};
inline constexpr int32_t kExpenseTextCount = 5;

inline constexpr uint32_t kExpenseTableTag = 0x45580100;
inline constexpr uint32_t kExpenseSchemaNumber = 74;

class ROWTAB_API CExpenseSchema : public CBaseSchema {
 public:
  CExpenseSchema() : CBaseSchema(kExpenseSchemaNumber) {}
  void DeclareFields() override;
};

class ROWTAB_API CExpenseTable : public CBaseTable {
 public:
  static constexpr const char* kClassName = "CExpenseTable";
  CExpenseTable();
  ~CExpenseTable() override;
  const char* GetClassName() const override { return kClassName; }
  // A new row bound to target with the source's category, content fields and
  // private flag, and with copyState 1 also its id, status and archive bit.
  // -1 when the source is not bound to an expense row or the append fails;
  // kRowtabBadArgument when target is not an expense record.
  int32_t AppendDuplicateRecord(const CBaseRecord& source, CBaseRecord& target,
                                int32_t copyState) override;
};

class ROWTAB_API CExpenseRecord : public CBaseRecord {
 public:
  CExpenseRecord(CBaseTable& table, int16_t flag) : CBaseRecord(table, flag) {}

  int32_t GetDate(time_t& when) const { return GetDateField(kExpenseDate, when); }
  int32_t SetDate(time_t when) { return SetDateField(kExpenseDate, when); }
  int32_t GetType(int32_t& type) const { return GetIntField(kExpenseType, type); }
  int32_t SetType(int32_t type) { return SetIntField(kExpenseType, type); }
  int32_t GetPaymentMethod(int32_t& payment) const { return GetIntField(kExpensePayment, payment); }
  int32_t SetPaymentMethod(int32_t payment) { return SetIntField(kExpensePayment, payment); }
  int32_t GetCurrency(int32_t& currency) const { return GetIntField(kExpenseCurrency, currency); }
  int32_t SetCurrency(int32_t currency) { return SetIntField(kExpenseCurrency, currency); }
  // Texts 1 to 5; 0x6001 for any other number.
  int32_t GetText(int32_t number, std::string& text) const;
  int32_t SetText(int32_t number, std::string text);
  int32_t GetPrivate(bool& on) const { return GetBoolField(kExpensePrivate, on); }
  int32_t SetPrivate(bool on) { return SetBoolField(kExpensePrivate, on); }

  // Date to private flag and the archive bit all equal.
  bool Equals(const CBaseRecord& other) const override;
  // Every field and the archive bit; -1 when either record is unbound.
  int32_t CopyFrom(const CBaseRecord& other) override;
};
