/*
 * Saves a table to a SQLite file and loads it back. Load opens the file, checks its meta entries
 * against the table's schema, and reads categories and records into local objects that are handed
 * to the table only once all have been read. Save opens or creates the file, takes the write lock,
 * runs the same meta check on a file that already has content, then rewrites everything in one
 * transaction. Both directions build their SQL from the same column list, so the column numbers
 * used for reading and for binding depend on its order.
 */
#include "suite/rowtab21/rowtab_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "suite/rowtab21/rowtab21.h"
#include "suite/rowtab21/rowtab_row.h"

namespace {

// Compared as text by CheckMeta, so after a change here files with the old value are refused by
// both Load and Save as foreign.
constexpr const char* kFormat = "1";
std::atomic<SaveStepHook> gSaveHook{nullptr};

// sqlite3_close_v2 accepts a connection that still has open statements and frees it once the last
// one is finalized.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Column names are pasted into SQL text, because an identifier cannot be bound as a parameter.
// "due_date" passes; "2nd", "Due" and an empty name do not.
bool ValidColumnName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return !(name[0] >= '0' && name[0] <= '9');
}

// Builds a throwaway field for each kind just to see whether the kind is known. ReadField and
// WriteContent rely on this check having passed.
bool ValidSchema(const CBaseSchema& schema) {
  for (const FieldSpec& f : schema.GetFields())
    if (!ValidColumnName(f.name) || !ConstructProperField(f.kind)) return false;
  return true;
}

// A damaged file and a file of another kind are told apart by SQLite's code.
int32_t ReadError(sqlite3* db) {
  // The low byte is the primary code, so an extended code such as 267 (11 + 256) still counts as
  // SQLITE_CORRUPT, 11. A missing table or column gives plain SQLITE_ERROR and so ends up as a
  // foreign file.
  const int code = sqlite3_errcode(db) & 0xFF;
  return (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) ? kRowtabDamagedFile
                                                           : kRowtabForeignFile;
}

// Null on failure. The reason stays in the connection, so ReadError has to be asked before another
// call on it.
Stmt Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return nullptr;
  return Stmt(st);
}

// The stat call tells a missing file from an unreadable one, which SQLite's open code alone would
// not.
int32_t OpenExisting(const std::string& path, Db& db) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? kRowtabMissingFile : kRowtabDamagedFile;
  if (!S_ISREG(st.st_mode)) return kRowtabDamagedFile;
  // Read-write, so that a journal left by an interrupted save is rolled back.
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, which must be closed before raw is reused for
    // the read-only attempt.
    sqlite3_close_v2(raw);
    raw = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  }
  // Owned before rc is tested, so that the handle of a failed open is closed too.
  db.reset(raw);
  if (rc != SQLITE_OK) return kRowtabDamagedFile;
  sqlite3_busy_timeout(raw, 2000);
  return 0;
}

// 0 and the number of objects in the file, or a table error code.
int32_t CountObjects(sqlite3* db, int& count) {
  // SQLite opens files lazily, so this is the first real read and the place where a file that is
  // no database shows up. A zero-length file is a valid empty database and gives 0.
  Stmt st = Prepare(db, "SELECT count(*) FROM sqlite_master");
  if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return ReadError(db);
  count = sqlite3_column_int(st.get(), 0);
  return 0;
}

int32_t ReadMeta(sqlite3* db, std::map<std::string, std::string>& meta) {
  Stmt st = Prepare(db, "SELECT key, value FROM meta");
  if (!st) return ReadError(db);
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const auto* key = sqlite3_column_text(st.get(), 0);
    const auto* value = sqlite3_column_text(st.get(), 1);
    if (!key || !value) return kRowtabForeignFile;
    meta[reinterpret_cast<const char*>(key)] = reinterpret_cast<const char*>(value);
  }
  return rc == SQLITE_DONE ? 0 : ReadError(db);
}

// 0 when the file's meta table names this table's schema.
int32_t CheckMeta(sqlite3* db, const CBaseSchema& schema, std::string* tableString) {
  std::map<std::string, std::string> meta;
  if (int32_t rc = ReadMeta(db, meta)) return rc;
  // operator[] yields an empty text for a missing key, which equals none of the three expected
  // values, so a missing entry fails like a wrong one.
  if (meta["format"] != kFormat || meta["schema"] != std::to_string(schema.GetNumber()) ||
      meta["fields"] != schema.Describe() || !meta.count("class"))
    return kRowtabForeignFile;
  if (tableString) *tableString = meta["table_string"];
  return 0;
}

bool IntegerIn(sqlite3_stmt* st, int col, int64_t lo, int64_t hi, int64_t& out) {
  // The type is tested first because sqlite3_column_int64 would quietly turn a text into a number.
  // Both bounds are inclusive.
  if (sqlite3_column_type(st, col) != SQLITE_INTEGER) return false;
  out = sqlite3_column_int64(st, col);
  return out >= lo && out <= hi;
}

// The status field is stored as two columns, which shifts all later ones. In a SELECT of this
// list, field i from category on is column i + 1; in the INSERT, where row_order comes first and
// parameters count from 1, it is i + 3. Field 3 is thus column 4 when read and parameter 6 when
// written.
std::string ColumnList(const CBaseSchema& schema) {
  std::string cols = "record_id, status, archived, category";
  const auto& fields = schema.GetFields();
  for (size_t i = kFirstOwnField; i < fields.size(); ++i) cols += ", \"" + fields[i].name + "\"";
  return cols;
}

// Reads one stored field into a fresh field of its kind; null when the value
// does not fit the kind.
std::unique_ptr<CBaseField> ReadField(sqlite3_stmt* st, int col, int32_t kind) {
  // The casts below rely on ConstructProperField returning the class that belongs to the kind.
  auto field = ConstructProperField(kind);
  int64_t v = 0;
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  switch (kind) {
    case kFieldInteger:
      if (!IntegerIn(st, col, kMin, kMax, v)) return nullptr;
      static_cast<CIntegerField&>(*field).SetValue(static_cast<int32_t>(v));
      break;
    case kFieldDate:
      // The whole 64-bit range is allowed, so only the column type can fail here.
      if (!IntegerIn(st, col, std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max(), v))
        return nullptr;
      static_cast<CDateField&>(*field).SetValue(static_cast<time_t>(v));
      break;
    case kFieldBool:
      if (!IntegerIn(st, col, 0, 1, v)) return nullptr;
      static_cast<CBoolField&>(*field).SetValue(v != 0);
      break;
    case kFieldString: {
      if (sqlite3_column_type(st, col) != SQLITE_TEXT) return nullptr;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      // Asked after the text, since fetching the text may convert the value and change its length.
      // Passing the length keeps NUL bytes inside the string.
      const int size = sqlite3_column_bytes(st, col);
      static_cast<CStringField&>(*field).SetValue(std::string(text ? text : "", size));
      break;
    }
    default:
      return nullptr;
  }
  return field;
}

int32_t ReadCategories(sqlite3* db, CCategoryMgr& out) {
  Stmt st =
      Prepare(db, "SELECT cat_index, id, name, name_changed FROM categories ORDER BY cat_index");
  if (!st) return ReadError(db);
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    int64_t index = 0, id = 0, dirty = 0;
    if (!IntegerIn(st.get(), 0, 0, 15, index) || !IntegerIn(st.get(), 1, 0, 255, id) ||
        !IntegerIn(st.get(), 3, 0, 1, dirty) || sqlite3_column_type(st.get(), 2) != SQLITE_TEXT)
      return kRowtabDamagedFile;
    // The unique_ptr owns the category until Add has accepted it; a refused one is freed on
    // return.
    auto category = std::make_unique<CCategory>(
        static_cast<uint8_t>(id), static_cast<int32_t>(index),
        reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2)));
    category->SetNameDirty(dirty != 0);
    if (out.Add(category.get()) != 0) return kRowtabDamagedFile;  // two with one index
    (void)category.release();
  }
  return rc == SQLITE_DONE ? 0 : kRowtabDamagedFile;
}

// Runs one statement of a save, after asking the test hook.
class SaveSteps {
 public:
  explicit SaveSteps(sqlite3* db) : db_(db) {}
  bool Allowed() {
    // Steps are counted only while a hook is set. Six statements prepare the tables and six fill
    // meta, so for a table without categories and rows the COMMIT is step 13.
    SaveStepHook hook = gSaveHook.load();
    return !hook || hook(++step_);
  }
  bool Exec(const std::string& sql) {
    return Allowed() && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  bool Step(sqlite3_stmt* st) {
    const bool ok = Allowed() && sqlite3_step(st) == SQLITE_DONE;
    // Reset even after a refusal or an error, so that the statement can be bound again for the
    // next row.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return ok;
  }

 private:
  sqlite3* db_;
  int step_ = 0;
};

bool BindText(sqlite3_stmt* st, int col, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not live until the
  // statement runs.
  return sqlite3_bind_text(st, col, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

// Must run inside the caller's transaction: it deletes the old content before inserting the new,
// and on false leaves the rest to a rollback. The categories come by value, so that the FindFirst
// and FindNext walk runs on a copy and not on the const table's manager.
bool WriteContent(sqlite3* db, SaveSteps& steps, const CBaseTable& table,
                  const std::vector<std::shared_ptr<Row>>& rows, CCategoryMgr categories) {
  const CBaseSchema& schema = table.GetSchema();
  const auto& fields = schema.GetFields();
  std::string create =
      "CREATE TABLE IF NOT EXISTS records (row_order INTEGER PRIMARY KEY, "
      "record_id INTEGER NOT NULL, status INTEGER NOT NULL, "
      "archived INTEGER NOT NULL, category INTEGER NOT NULL";
  // Indexed by field kind, so the order has to follow the kind values and a new kind needs an
  // entry here.
  static const char* kSqlType[] = {"", "INTEGER", "", "INTEGER", "", "TEXT", "INTEGER"};
  for (size_t i = kFirstOwnField; i < fields.size(); ++i)
    create += ", \"" + fields[i].name + "\" " + kSqlType[fields[i].kind] + " NOT NULL";
  create += ")";
  // On an existing file the CREATE statements change nothing; the old columns fit because
  // CheckMeta has already matched the field description.
  if (!steps.Exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)") ||
      !steps.Exec("CREATE TABLE IF NOT EXISTS categories (cat_index INTEGER PRIMARY KEY, "
                  "id INTEGER NOT NULL, name TEXT NOT NULL, name_changed INTEGER NOT NULL)") ||
      !steps.Exec(create) || !steps.Exec("DELETE FROM meta") ||
      !steps.Exec("DELETE FROM categories") || !steps.Exec("DELETE FROM records"))
    return false;

  // Statements are compiled against the tables in the file, so this and the later inserts can be
  // prepared only after the CREATE statements have run.
  Stmt meta = Prepare(db, "INSERT INTO meta (key, value) VALUES (?, ?)");
  if (!meta) return false;
  const std::pair<std::string, std::string> entries[] = {
      {"format", kFormat},
      {"class", table.GetClassName()},
      {"tag", std::to_string(table.GetTag())},
      {"schema", std::to_string(schema.GetNumber())},
      {"fields", schema.Describe()},
      {"table_string", table.GetTableString()}};
  for (const auto& [key, value] : entries)
    if (!BindText(meta.get(), 1, key) || !BindText(meta.get(), 2, value) || !steps.Step(meta.get()))
      return false;

  Stmt cat =
      Prepare(db, "INSERT INTO categories (cat_index, id, name, name_changed) VALUES (?, ?, ?, ?)");
  if (!cat) return false;
  for (CCategory* c = categories.FindFirst(); c; c = categories.FindNext()) {
    sqlite3_bind_int(cat.get(), 1, c->GetIndex());
    sqlite3_bind_int(cat.get(), 2, c->GetID());
    if (!BindText(cat.get(), 3, c->GetName())) return false;
    sqlite3_bind_int(cat.get(), 4, c->GetNameDirty() ? 1 : 0);
    if (!steps.Step(cat.get())) return false;
  }

  std::string insert = "INSERT INTO records (row_order, " + ColumnList(schema) + ") VALUES (?";
  // One placeholder for row_order is already there, and N fields take N + 1 columns. A to-do table
  // has 9 fields, which makes 11 placeholders in all.
  for (size_t i = 0; i < fields.size() + 1; ++i) insert += ", ?";
  insert += ")";
  Stmt rec = Prepare(db, insert);
  if (!rec) return false;
  // Keeps the rows' present order in the file; Load sorts by this number.
  int64_t order = 0;
  for (const auto& row : rows) {
    sqlite3_stmt* st = rec.get();
    const auto& f = row->fields;
    // The word holds status bits and archive flag together: 0x102 is stored as status 2 and
    // archived 1.
    const int32_t word = static_cast<const CIntegerField&>(*f[kFieldStatus]).GetValue();
    sqlite3_bind_int64(st, 1, order++);
    // Going through uint32_t stores id 0xFFFFFFFF as 4294967295 and not as -1, which Load would
    // reject.
    sqlite3_bind_int64(
        st, 2,
        static_cast<uint32_t>(static_cast<const CIntegerField&>(*f[kFieldRecordId]).GetValue()));
    sqlite3_bind_int(st, 3, word & kStatusMask);
    sqlite3_bind_int(st, 4, (word & kArchiveFlag) ? 1 : 0);
    sqlite3_bind_int(st, 5, static_cast<const CIntegerField&>(*f[kFieldCategory]).GetValue());
    for (size_t i = kFirstOwnField; i < f.size(); ++i) {
      const int col = static_cast<int>(i) + 3;
      if (auto* v = dynamic_cast<const CIntegerField*>(f[i].get()))
        sqlite3_bind_int(st, col, v->GetValue());
      else if (auto* d = dynamic_cast<const CDateField*>(f[i].get()))
        sqlite3_bind_int64(st, col, d->GetValue());
      else if (auto* b = dynamic_cast<const CBoolField*>(f[i].get()))
        sqlite3_bind_int(st, col, b->GetValue());
      else if (auto* s = dynamic_cast<const CStringField*>(f[i].get())) {
        if (!BindText(st, col, s->GetValue())) return false;
      }
    }
    if (!steps.Step(st)) return false;
  }
  return true;
}

}  // namespace

void RowtabSetSaveHook(SaveStepHook hook) {
  gSaveHook.store(hook);
}

// Checks neither format nor schema, as the caller needs the class name before it can have a table
// to compare with. The name is left untouched on failure.
int32_t TableStore::ReadClassName(const std::string& path, std::string& name) {
  Db db;
  if (int32_t rc = OpenExisting(path, db)) return rc;
  std::map<std::string, std::string> meta;
  if (int32_t rc = ReadMeta(db.get(), meta)) return rc;
  if (!meta.count("class")) return kRowtabForeignFile;
  name = meta["class"];
  return 0;
}

int32_t TableStore::Load(CBaseTable& table, const std::string& path) {
  // Cleared before anything can fail, so that every error return leaves an empty table.
  table.Clear();
  const CBaseSchema& schema = table.GetSchema();
  if (!ValidSchema(schema)) return kRowtabBadArgument;
  Db db;
  if (int32_t rc = OpenExisting(path, db)) return rc;
  // One read transaction, so that the three tables are seen as one save left them.
  if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    return ReadError(db.get());
  int objects = 0;
  if (int32_t rc = CountObjects(db.get(), objects)) return rc;
  if (objects == 0) return kRowtabMissingFile;  // an empty file: a save that never committed

  std::string tableString;
  if (int32_t rc = CheckMeta(db.get(), schema, &tableString)) return rc;
  CCategoryMgr categories;
  if (int32_t rc = ReadCategories(db.get(), categories)) return rc;

  Stmt st = Prepare(db.get(), "SELECT " + ColumnList(schema) + " FROM records ORDER BY row_order");
  if (!st)
    return ReadError(db.get()) == kRowtabDamagedFile ? kRowtabDamagedFile : kRowtabForeignFile;
  const auto& fields = schema.GetFields();
  std::vector<std::shared_ptr<Row>> rows;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    int64_t id = 0, status = 0, archived = 0;
    if (!IntegerIn(st.get(), 0, 0, 0xFFFFFFFFLL, id) ||
        !IntegerIn(st.get(), 1, 0, kStatusMask, status) || !IntegerIn(st.get(), 2, 0, 1, archived))
      return kRowtabDamagedFile;
    auto row = table.NewRow();
    static_cast<CIntegerField&>(*row->fields[kFieldRecordId])
        .SetValue(static_cast<int32_t>(static_cast<uint32_t>(id)));
    // Puts the word together again: status 2 with archived 1 becomes 0x102.
    static_cast<CIntegerField&>(*row->fields[kFieldStatus])
        .SetValue(static_cast<int32_t>(status) | (archived ? kArchiveFlag : 0));
    // Record id and status were set by hand above; from category on, the blank fields made by
    // NewRow are replaced.
    for (size_t i = kFieldCategory; i < fields.size(); ++i) {
      auto field = ReadField(st.get(), static_cast<int>(i) + 1, fields[i].kind);
      if (!field) return kRowtabDamagedFile;
      row->fields[i] = std::move(field);
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return kRowtabDamagedFile;

  // The table is touched only now, after the last row was read. sortedById_ stays false from
  // Clear, because the stored order need not be id order.
  table.rows_ = std::move(rows);
  table.categories_ = categories;
  table.tableString_ = std::move(tableString);
  return 0;
}

int32_t TableStore::Save(const CBaseTable& table, const std::string& path) {
  if (!ValidSchema(table.GetSchema())) return kRowtabBadArgument;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return kRowtabWriteFailed;
    // Created here and not by SQLite, so that the file has mode 0600 from the start. O_EXCL fails
    // if another process made the file since the stat. If the save then fails, the empty file left
    // behind is reported by Load as missing.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return kRowtabWriteFailed;
    close(fd);
  } else if (!S_ISREG(st.st_mode)) {
    return kRowtabWriteFailed;
  }
  sqlite3* raw = nullptr;
  const int openRc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw);
  if (openRc != SQLITE_OK) return kRowtabWriteFailed;
  sqlite3_busy_timeout(raw, 2000);
  // Has to come before BEGIN, as SQLite does not change this setting inside a transaction.
  sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  // IMMEDIATE takes the write lock at once, so no other writer can change the file between the
  // meta check and the rewrite.
  if (sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return ReadError(raw) == kRowtabDamagedFile ? kRowtabDamagedFile : kRowtabWriteFailed;

  // Every failure after BEGIN leaves through here, which brings back the file's previous content.
  auto fail = [&](int32_t code) {
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
  };
  int objects = 0;
  if (int32_t rc = CountObjects(raw, objects)) return fail(rc);
  // Never overwrite a file that holds something other than this table.
  if (objects > 0)
    if (int32_t rc = CheckMeta(raw, table.GetSchema(), nullptr)) return fail(rc);

  SaveSteps steps(raw);
  if (!WriteContent(raw, steps, table, table.rows_, table.categories_) || !steps.Exec("COMMIT"))
    return fail(kRowtabWriteFailed);
  // Also narrows the mode of a file that existed before.
  chmod(path.c_str(), 0600);
  return 0;
}
