/*
 * Defines the to-do table on top of the general one: the constructor installs the to-do schema,
 * and both append methods check the target record's class before passing on to CBaseTable.
 */
#include "suite/rowtab21/rowtab_todo.h"

#include "suite/rowtab21/rowtab21.h"

void CToDoSchema::DeclareFields() {
  AddField(kFieldString, "description");
  AddField(kFieldString, "note");
  AddField(kFieldDate, "due_date");
  AddField(kFieldInteger, "priority");
  AddField(kFieldBool, "completed");
  AddField(kFieldBool, "private");
}

CToDoTable::CToDoTable() : CBaseTable(kToDoTableTag) {
  SetSchema(std::make_unique<CToDoSchema>());
}

// Only to-do records are bound to to-do rows, so that their accessors always
// find the fields they expect.
int32_t CToDoTable::AppendBlankRecord(CBaseRecord& record) {
  if (!dynamic_cast<CToDoRecord*>(&record)) return kRowtabBadArgument;
  return CBaseTable::AppendBlankRecord(record);
}

int32_t CToDoTable::AppendDuplicateRecord(const CBaseRecord& source, CBaseRecord& target,
                                          int32_t copyState) {
  if (!dynamic_cast<CToDoRecord*>(&target)) return kRowtabBadArgument;
  return CBaseTable::AppendDuplicateRecord(source, target, copyState);
}
