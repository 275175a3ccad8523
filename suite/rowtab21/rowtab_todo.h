// The to-do table and its record: description, note, due date (maxDate: no
// date), priority, completed and private.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "suite/rowtab21/rowtab_table.h"

// Keeps the marked classes exported when a shared library is built with hidden visibility.
#define ROWTAB_API __attribute__((visibility("default")))

enum ToDoField : int32_t {
  // Continues after the three base fields: description is 3, private is 8, and the count of 9
  // includes the base fields.
  kToDoDescription = kFirstOwnField,
  kToDoNote,
  kToDoDueDate,
  kToDoPriority,
  kToDoCompleted,
  kToDoPrivate,
  kToDoFieldCount,
};

// Saved in the file's meta table as the decimal text 1414480975.
inline constexpr uint32_t kToDoTableTag = 0x544F444F;  // 'TODO'
// CheckMeta compares this number, so raising it makes existing files foreign.
inline constexpr uint32_t kToDoSchemaNumber = 1;

class ROWTAB_API CToDoSchema : public CBaseSchema {
 public:
  // Leaves only the base fields in place; the own ones follow when SetSchema calls DeclareFields.
  CToDoSchema() : CBaseSchema(kToDoSchemaNumber) {}
  void DeclareFields() override;
};

class ROWTAB_API CToDoTable : public CBaseTable {
 public:
  CToDoTable();
  const char* GetClassName() const override { return "CToDoTable"; }
  int32_t AppendBlankRecord(CBaseRecord& record) override;
  int32_t AppendDuplicateRecord(const CBaseRecord& source, CBaseRecord& target,
                                int32_t copyState) override;
};

// Typed names for the base class's field access, whose error codes are passed through, such as
// 0x6001 for an unbound record. The constructor takes any table; the class check happens when
// CToDoTable appends a row.
class ROWTAB_API CToDoRecord : public CBaseRecord {
 public:
  CToDoRecord(CBaseTable& table, int16_t flag) : CBaseRecord(table, flag) {}

  int32_t GetDescription(std::string& text) const { return GetStringField(kToDoDescription, text); }
  int32_t SetDescription(std::string text) {
    return SetStringField(kToDoDescription, std::move(text));
  }
  int32_t GetNote(std::string& text) const { return GetStringField(kToDoNote, text); }
  int32_t SetNote(std::string text) { return SetStringField(kToDoNote, std::move(text)); }
  int32_t GetDueDate(time_t& when) const { return GetDateField(kToDoDueDate, when); }
  int32_t SetDueDate(time_t when) { return SetDateField(kToDoDueDate, when); }
  int32_t GetPriority(int32_t& priority) const { return GetIntField(kToDoPriority, priority); }
  int32_t SetPriority(int32_t priority) { return SetIntField(kToDoPriority, priority); }
  int32_t GetCompleted(bool& on) const { return GetBoolField(kToDoCompleted, on); }
  int32_t SetCompleted(bool on) { return SetBoolField(kToDoCompleted, on); }
  int32_t GetPrivate(bool& on) const { return GetBoolField(kToDoPrivate, on); }
  int32_t SetPrivate(bool on) { return SetBoolField(kToDoPrivate, on); }
};
