// Helpers for the file tests: a filled to-do table and raw SQLite access.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "suite/rowtab21/rowtab21.h"

namespace rowtabtest {

inline void AddItem(CToDoTable& table, uint32_t id, const std::string& text, int32_t priority = 1) {
  CToDoRecord r(table, 0);
  // Must come before the setters, which then fill the appended row.
  table.AppendBlankRecord(r);
  r.SetRecordId(id);
  r.SetDescription(text);
  r.SetPriority(priority);
}

inline std::vector<std::string> Descriptions(CToDoTable& table) {
  std::vector<std::string> out;
  CToDoRecord r(table, 0);
  CBaseIterator it(table);
  // Any nonzero answer ends the loop, so a read error looks like the end of the rows.
  for (int32_t rc = it.FindFirst(r, 0); rc == 0; rc = it.FindNext(r, 0)) {
    std::string text;
    r.GetDescription(text);
    out.push_back(text);
  }
  return out;
}

inline bool Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // Runs after a failed open too, since sqlite3_open usually hands back a handle even then, and
  // closing a null one does nothing.
  sqlite3_close(db);
  return ok;
}

}  // namespace rowtabtest
