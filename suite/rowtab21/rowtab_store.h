// The SQLite file behind a table. The file holds three tables that the
// sqlite3 tool can read: `meta` (key, value: class, tag, schema, fields,
// table_string), `categories` (cat_index, id, name, name_changed) and
// `records` (row_order, record_id, status, archived, category, then one
// column per schema field named after it).
#pragma once

#include <cstdint>
#include <string>

#define ROWTAB_API __attribute__((visibility("default")))

class CBaseTable;

struct TableStore {
  static int32_t Load(CBaseTable& table, const std::string& path);
  static int32_t Save(const CBaseTable& table, const std::string& path);
  // The class name kept in the file; a table error code when there is none.
  static int32_t ReadClassName(const std::string& path, std::string& name);
};

// For tests: called before each statement of a save with its step number
// (1 on); answering false aborts the save there. Null removes the hook.
using SaveStepHook = bool (*)(int step);
ROWTAB_API void RowtabSetSaveHook(SaveStepHook hook);
