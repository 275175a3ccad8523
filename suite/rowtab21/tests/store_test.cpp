// The table file: round trips, a schema the sqlite3 tool can read, and the
// answers for missing, damaged and foreign files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "suite/rowtab21/tests/store_test_support.h"
#include "tests/support/temp_home.h"

namespace {

using rowtabtest::AddItem;
using rowtabtest::Descriptions;
using rowtabtest::Exec;

class RowtabStore : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return home_.path() + "/" + name; }
  // A table with content, to show that a failed open leaves it empty.
  void Dirty(CToDoTable& table) {
    AddItem(table, 1, "stale");
    table.SetTableString("stale");
    table.GetCategoryManager()->Add(new CCategory(1, 1, "Stale"));
  }
  // Checks the three things Dirty fills: rows, table string and categories.
  void ExpectEmpty(CToDoTable& table) {
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_EQ(table.GetTableString(), "");
    EXPECT_EQ(table.GetCategoryManager()->GetCount(), 0);
  }
  testsupport::TempHome home_;
};

TEST_F(RowtabStore, EveryFieldCategoriesAndTableStringSurviveARoundTrip) {
  CToDoTable table;
  CToDoRecord r(table, 0);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  // The top bit is set, so an id passed through a signed 32-bit value would come back negative or
  // be refused.
  r.SetRecordId(0xFEDCBA98u);
  // Covers UTF-8 bytes, both kinds of quotes and a CR LF pair, which must come back unchanged.
  r.SetDescription(std::string("caf\xC3\xA9 \"quoted\" 'x'\r\nline", 23));
  // The length is given because a plain literal would end at the NUL: 3 + 1 + 6 = 10 bytes, the
  // size checked after loading.
  r.SetNote(std::string("nul\0inside", 10));
  r.SetDueDate(-86400);  // before 1970 is still a time value
  r.SetPriority(-7);
  r.SetCompleted(true);
  r.SetPrivate(true);
  r.SetStatus(kStatusDeleted | kStatusModified);
  r.SetArchiveBit(true);
  r.SetCategoryId(-3);
  CToDoRecord second(table, 0);
  ASSERT_EQ(table.AppendBlankRecord(second), 0);  // all empty values, due date maxDate
  table.SetTableString("label\nsym\n\n");
  auto* cat = new CCategory(200, 15, "Business");
  cat->SetNameDirty(true);
  ASSERT_EQ(table.GetCategoryManager()->Add(cat), 0);
  ASSERT_EQ(table.GetCategoryManager()->Add(new CCategory(0, 0, "Unfiled")), 0);
  const std::string path = Path("todo.tdb");
  ASSERT_EQ(table.SaveTo(path), 0);

  CToDoTable back;
  ASSERT_EQ(back.OpenFrom(path, 0), 0);
  ASSERT_EQ(back.GetRecordCount(), 2);
  CToDoRecord a(back, 0), b(back, 0);
  // Rows are expected in the order they were appended, so a is compared with r and b with second.
  CBaseIterator it(back);
  ASSERT_EQ(it.FindFirst(a, 0), 0);
  ASSERT_EQ(it.FindNext(b, 0), 0);
  EXPECT_TRUE(a.Equals(r));
  EXPECT_TRUE(b.Equals(second));
  uint32_t id = 0;
  int32_t status = 0, category = 0;
  time_t due = 0;
  // These values are also checked one by one, so that the test does not rest only on what Equals
  // compares.
  a.GetRecordId(id), a.GetStatus(status), a.GetCategoryId(category), b.GetDueDate(due);
  EXPECT_EQ(id, 0xFEDCBA98u);
  EXPECT_EQ(status, kStatusDeleted | kStatusModified);
  EXPECT_TRUE(a.IsArchived());
  EXPECT_EQ(category, -3);
  EXPECT_EQ(due, maxDate);
  std::string note;
  a.GetNote(note);
  EXPECT_EQ(note.size(), 10u);
  EXPECT_EQ(back.GetTableString(), "label\nsym\n\n");
  CCategory* c = nullptr;
  // Index 15 and id 200 differ, so a save or load that swapped the two would fail here.
  ASSERT_EQ(back.GetCategoryManager()->FindIndex(15, c), 0);
  EXPECT_EQ(c->GetID(), 200);
  EXPECT_EQ(c->GetName(), "Business");
  EXPECT_TRUE(c->GetNameDirty());
  // The dirty flag belongs to each category: set on the one at index 15, clear on the one at index
  // 0.
  ASSERT_EQ(back.GetCategoryManager()->FindIndex(0, c), 0);
  EXPECT_FALSE(c->GetNameDirty());
  EXPECT_EQ(back.GetCategoryManager()->GetCount(), 2);
}

// Reads the file with plain SQL instead of OpenFrom, so a renamed column or changed stored value
// fails here even when saving and loading still agree with each other.
TEST_F(RowtabStore, TheFileIsReadableByColumnNameAndPrivate) {
  CToDoTable table;
  AddItem(table, 42, "Call the bank", 3);
  CToDoRecord r(table, 0);
  // Points r at the row AddItem made, so the setters below change the row that gets saved.
  CBaseIterator(table).FindFirst(r, 0);
  r.SetStatus(kStatusAdded);
  r.SetArchiveBit(true);
  r.SetCategoryId(2);
  r.SetDueDate(920764800);
  table.GetCategoryManager()->Add(new CCategory(17, 2, "Home"));
  table.SetTableString("notes");
  const std::string path = Path("todo.tdb");
  ASSERT_EQ(table.SaveTo(path), 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask leaves only the permission bits: the owner may read and write, and group and others
  // get nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  // Columns are asked for by name, so their order in the table does not matter; the numbers 0 to 9
  // below follow this SELECT.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT record_id, status, archived, category, description, note, "
                               "due_date, priority, completed, private FROM records",
                               -1, &q, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(q, 0), 42);
  EXPECT_EQ(sqlite3_column_int(q, 1), 1);
  EXPECT_EQ(sqlite3_column_int(q, 2), 1);
  EXPECT_EQ(sqlite3_column_int(q, 3), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 4)), "Call the bank");
  // The note was never set and must be stored as empty text: for an SQL NULL, sqlite3_column_text
  // returns a null pointer, which EXPECT_STREQ does not accept as "".
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 5)), "");
  EXPECT_EQ(sqlite3_column_int64(q, 6), 920764800);
  EXPECT_EQ(sqlite3_column_int(q, 7), 3);
  EXPECT_EQ(sqlite3_column_int(q, 8), 0);
  EXPECT_EQ(sqlite3_column_int(q, 9), 0);
  // A second step that finds nothing shows that one record was saved as exactly one row.
  EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);
  // Each statement is finalized before q is used again, and before sqlite3_close, which refuses to
  // close a connection that still has statements.
  sqlite3_finalize(q);
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT cat_index, id, name FROM categories", -1, &q, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 2);
  EXPECT_EQ(sqlite3_column_int(q, 1), 17);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), "Home");
  sqlite3_finalize(q);
  // The subqueries bring three meta values into one row. A missing key gives NULL in its column,
  // so the comparison for that key fails by itself.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT (SELECT value FROM meta WHERE key='class'), "
                               "(SELECT value FROM meta WHERE key='schema'), "
                               "(SELECT value FROM meta WHERE key='table_string')",
                               -1, &q, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "CToDoTable");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)), "1");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), "notes");
  sqlite3_finalize(q);
  sqlite3_close(db);
}

// If the second save only added rows, "one" and "two" would still be in the file beside "three".
TEST_F(RowtabStore, ASecondSaveReplacesTheRows) {
  const std::string path = Path("todo.tdb");
  CToDoTable table;
  AddItem(table, 1, "one");
  AddItem(table, 2, "two");
  ASSERT_EQ(table.SaveTo(path), 0);
  table.PurgeAllRecords();
  AddItem(table, 3, "three");
  ASSERT_EQ(table.SaveTo(path), 0);
  CToDoTable back;
  ASSERT_EQ(back.OpenFrom(path, 0), 0);
  EXPECT_EQ(Descriptions(back), (std::vector<std::string>{"three"}));
}

TEST_F(RowtabStore, MissingAndEmptyFilesAnswer6006AndLeaveTheTableEmpty) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty);
    const std::string path = Path(empty ? "empty.tdb" : "none.tdb");
    // Creates a file of zero bytes; in the other round the path does not exist at all. Both must
    // give the same answer.
    if (empty) std::ofstream(path).flush();
    CToDoTable table;
    // Filled first, so that the check for emptiness proves OpenFrom cleared the table and did not
    // merely leave it as it was.
    Dirty(table);
    EXPECT_EQ(table.OpenFrom(path, 0), 0x6006);
    ExpectEmpty(table);
  }
}

TEST_F(RowtabStore, DamagedAndForeignFilesAreRefusedAndNothingIsLoaded) {
  const std::string good = Path("good.tdb");
  {
    CToDoTable table;
    AddItem(table, 1, "one");
    AddItem(table, 2, "two");
    table.GetCategoryManager()->Add(new CCategory(5, 1, "Work"));
    ASSERT_EQ(table.SaveTo(good), 0);
  }
  // Each case builds a bad file at path, from the good one where it needs a nearly valid file. The
  // lambdas capture nothing, which lets them convert to the plain function pointer in make.
  struct Case {
    const char* what;
    int32_t expected;
    void (*make)(const std::string& good, const std::string& path);
  } cases[] = {
      {"random bytes", kRowtabDamagedFile,
       [](const std::string&, const std::string& path) {
         // The fixed seed gives the same bytes on every run, so a failure can be repeated.
         std::mt19937 gen(7);
         std::ofstream out(path, std::ios::binary);
         for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(gen()));
       }},
      {"cut short", kRowtabDamagedFile,
       [](const std::string& good, const std::string& path) {
         std::ifstream in(good, std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(in)), {});
         // Keeps the first 6000 bytes; the good file has to be larger than that for this to be a
         // cut.
         std::ofstream(path, std::ios::binary).write(bytes.data(), 6000);
       }},
      {"other sqlite file", kRowtabForeignFile,
       [](const std::string&, const std::string& path) {
         // A sound SQLite file without this store's tables is foreign, not damaged.
         Exec(path, "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('ann');");
       }},
      {"other schema", kRowtabForeignFile,
       [](const std::string& good, const std::string& path) {
         std::filesystem::copy_file(good, path);
         // Only the schema value differs from the "1" that SaveTo writes, which is enough to make
         // the file foreign.
         Exec(path, "UPDATE meta SET value='2' WHERE key='schema'");
       }},
      {"records table missing", kRowtabForeignFile,
       [](const std::string& good, const std::string& path) {
         std::filesystem::copy_file(good, path);
         // The meta rows are still right here, so the check has to look at the tables as well.
         Exec(path, "DROP TABLE records");
       }},
      {"status out of range", kRowtabDamagedFile,
       [](const std::string& good, const std::string& path) {
         std::filesystem::copy_file(good, path);
         // Only record 2 is spoiled. Record 1 is still valid, and the empty table expected below
         // shows that it is not kept either.
         Exec(path, "UPDATE records SET status=99 WHERE record_id=2");
       }},
      {"text in an integer field", kRowtabDamagedFile,
       [](const std::string& good, const std::string& path) {
         std::filesystem::copy_file(good, path);
         // SQLite keeps 'high' as text even in an integer column, because it cannot be converted
         // to a number.
         Exec(path, "UPDATE records SET priority='high' WHERE record_id=2");
       }},
      {"record id beyond 32 bits", kRowtabDamagedFile,
       [](const std::string& good, const std::string& path) {
         std::filesystem::copy_file(good, path);
         // This is 2^32, one more than a uint32_t can hold; cut to 32 bits it would pass as id 0.
         Exec(path, "UPDATE records SET record_id=4294967296 WHERE record_id=2");
       }},
      {"category index outside the slots", kRowtabDamagedFile,
       [](const std::string& good, const std::string& path) {
         std::filesystem::copy_file(good, path);
         // One past index 15, which the round trip test uses successfully.
         Exec(path, "UPDATE categories SET cat_index=16");
       }},
      {"a folder", kRowtabDamagedFile,
       [](const std::string&, const std::string& path) {
         // The path exists, so the answer is the one for damage and not the 0x6006 of a missing
         // file.
         std::filesystem::create_directory(path);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new name, bad0.tdb, bad1.tdb and so on, because copy_file fails when its
    // target exists.
    const std::string path = Path("bad" + std::to_string(n++) + ".tdb");
    c.make(good, path);
    CToDoTable table;
    Dirty(table);
    EXPECT_EQ(table.OpenFrom(path, 0), c.expected);
    ExpectEmpty(table);
    // Creating a table from the same file must fail too and hand back no object; which error it
    // gives is not compared.
    std::unique_ptr<CBaseTable> made;
    EXPECT_NE(CreateTableFromFile(path, made), 0);
    EXPECT_FALSE(made);
  }
}

TEST_F(RowtabStore, SaveNeverOverwritesAFileOfAnotherKind) {
  const std::string path = Path("people.db");
  ASSERT_TRUE(Exec(path, "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('ann');"));
  CToDoTable table;
  AddItem(table, 1, "one");
  EXPECT_EQ(table.SaveTo(path), kRowtabForeignFile);
  // This statement works only while the people table and its name column are still there, so it
  // fails if SaveTo replaced the file.
  EXPECT_TRUE(Exec(path, "INSERT INTO people SELECT name FROM people WHERE name='ann'"));

  const std::string junk = Path("junk.tdb");
  // These bytes are no SQLite database. The refused save must leave them as they are, which the
  // comparison of the whole content shows.
  std::ofstream(junk, std::ios::binary) << std::string(4096, 'x');
  EXPECT_NE(table.SaveTo(junk), 0);
  std::ifstream in(junk, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), std::string(4096, 'x'));
  // SaveTo makes no missing folders and reports a failed write instead.
  EXPECT_EQ(table.SaveTo(Path("no/such/folder/x.tdb")), kRowtabWriteFailed);
}

TEST_F(RowtabStore, ATableIsCreatedByTheClassNameInItsFile) {
  InitTables5DLL();
  const std::string path = Path("todo.tdb");
  CToDoTable table;
  AddItem(table, 8, "eight");
  ASSERT_EQ(table.SaveTo(path), 0);
  std::unique_ptr<CBaseTable> made;
  ASSERT_EQ(CreateTableFromFile(path, made), 0);
  ASSERT_TRUE(made);
  // The caller passes only a path, so the class has to come from what the file says.
  EXPECT_STREQ(made->GetClassName(), "CToDoTable");
  EXPECT_EQ(made->GetRecordCount(), 1);
  // made still holds the table from the call above; only the return code is checked here.
  EXPECT_EQ(CreateTableFromFile(Path("none.tdb"), made), 0x6006);
}

}  // namespace
