// The record-tables library: the desktop tables that the record conduits keep
// their data in, one SQLite database file per table.
//
// Choices that callers rely on:
// - A status is a set of bits: 1 added, 2 modified, 4 deleted, 8 pending
//   (0 none). SetStatus replaces the whole set; a tracked setter adds bit 2.
//   IsModified answers true for added as well as modified: a new desktop row
//   is a changed one, so that a clash with the handheld keeps both versions.
// - The archive bit is kept apart from the status (IsArchived, SetArchiveBit).
// - Fields 0, 1 and 2 of every row are the record id, the status (with the
//   archive bit as kArchiveFlag) and the category; the schema's own fields
//   follow from 3 on.
// - Change tracking: a content setter of a record whose tracking is on, and
//   whose status is not added, stores the value and, when it differs from the
//   old one, marks the record modified. Tracking is on for records made with
//   record flag 0 and off for record flag 1 (the archive walk) and for rows of
//   a table whose tracking is switched off (the scratch table that handheld
//   records are unpacked into: CBaseTable::SetChangeTracking(false)).
// - Iteration flag 0 visits every row; flag 1 (slow sync's pending pass)
//   visits only rows that are not archived.
// - maxDate (2032-01-01 23:59:59 UTC) is the "no date" value. Its last day
//   lies after 2031-12-31, the handheld's last date, in every time zone, so
//   the codecs' rule "the last day up to maxDate packs as no date" never
//   swallows a real date.
#pragma once

#include <cstdint>
#include <ctime>

#define ROWTAB_API __attribute__((visibility("default")))

// Result codes. 0 is success.
enum RowtabResult : int32_t {
  kRowtabUnbound = 0x6001,          // record not bound to a live row, or no such field
  kRowtabBadArgument = 0x6002,      // value out of range, wrong field kind, other schema
  kRowtabWriteFailed = 0x6003,      // the file could not be written (old content kept)
  kRowtabDamagedFile = 0x6004,      // not a readable table file: damaged or not SQLite
  kRowtabForeignFile = 0x6005,      // an SQLite file, but not a table of this class/schema
  kRowtabMissingFile = 0x6006,      // no such file
  kRowtabCategoryRefused = 0x6007,  // category index taken or outside 0 to 15
  kRowtabNotFound = 4,              // category lookups: none found
};

inline constexpr time_t maxDate = 1956614399;

// Registers the library's own table classes; safe to call more than once.
ROWTAB_API int32_t InitTables5DLL();

extern "C" ROWTAB_API const char* Rowtab21Identify();

#include "suite/rowtab21/rowtab_category.h"
#include "suite/rowtab21/rowtab_expense.h"
#include "suite/rowtab21/rowtab_fields.h"
#include "suite/rowtab21/rowtab_table.h"
#include "suite/rowtab21/rowtab_todo.h"
