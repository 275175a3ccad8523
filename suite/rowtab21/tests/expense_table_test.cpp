// The expense table: its file, its record's accessors and change tracking,
// equality, copies and the table's own duplicate append.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "suite/rowtab21/rowtab21.h"
#include "tests/support/temp_home.h"

namespace {

// Tests an expense table and its records, which answer unbound until AppendBlankRecord,
// AppendDuplicateRecord or an iterator gives them a row. Fill puts known values in a row, so a
// test can change one thing and see whether the status, Equals or a copy reacts; Status reads the
// status back. The first test also sends a filled row through a file and reads it both as a table
// and with plain SQLite. The date used throughout is midnight UTC.
constexpr time_t kMar7_1999 = 920764800;

// A row with every field set to something other than its empty value.
void Fill(CExpenseRecord& r) {
  r.SetRecordId(0x00ABCDEF);
  r.SetCategoryId(3);
  r.SetDate(kMar7_1999);
  r.SetType(15);
  r.SetPaymentMethod(6);
  r.SetCurrency(130);
  // Texts are numbered from 1, and text n holds its own number, so a mixed-up field shows as the
  // wrong digit.
  for (int32_t n = 1; n <= kExpenseTextCount; ++n) r.SetText(n, "text " + std::to_string(n));
  r.SetPrivate(true);
  r.SetArchiveBit(true);
  // This comes last because a tracked setter can change the status too. Whatever the calls above
  // did, the row ends as exactly kStatusModified, and a test that wants another status must set it
  // after Fill.
  r.SetStatus(kStatusModified);
}

int32_t Status(const CBaseRecord& r) {
  // No status is -1, so a GetStatus that stored nothing would fail a comparison instead of passing
  // for kStatusNone.
  int32_t status = -1;
  r.GetStatus(status);
  return status;
}

TEST(ExpenseTable, IsItsOwnClassAndItsFileReadsInTheSqliteTool) {
  InitTables5DLL();
  testsupport::TempHome home;
  const std::string path = home.path() + "/expense.dat";
  {
    // The inner block destroys this table and its record before the file is opened, so the values
    // read back below come from the file.
    CExpenseTable table;
    EXPECT_EQ(table.GetTag(), 0x45580100u);
    EXPECT_EQ(table.GetSchema().GetNumber(), 74u);
    CExpenseRecord r(table, 0);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    Fill(r);
    // An apostrophe ends a quoted SQL string, so this text survives only if saving binds or
    // escapes it.
    r.SetText(3, "Lunch at Ann's");
    table.SetTableString("Peso\nP\nMXN\n");
    ASSERT_EQ(table.SaveTo(path), 0);
  }

  std::unique_ptr<CBaseTable> back;
  ASSERT_EQ(CreateTableFromFile(path, back), 0);
  // The call above was given a path and no class, so the class has to be worked out from the file.
  ASSERT_NE(dynamic_cast<CExpenseTable*>(back.get()), nullptr);
  EXPECT_EQ(back->GetTableString(), "Peso\nP\nMXN\n");
  CExpenseRecord r(*back, 0);
  ASSERT_EQ(CBaseIterator(*back).FindFirst(r, 0), 0);
  std::string text;
  r.GetText(3, text);
  EXPECT_EQ(text, "Lunch at Ann's");
  EXPECT_TRUE(r.IsArchived());

  sqlite3* db = nullptr;
  // Read-only mode makes a missing file an error; SQLite's default open would create an empty
  // database and hide a failed save.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT record_id, archived, category, date, expense_type, "
                               "payment_method, currency, text_1, text_3, text_5, private "
                               "FROM records",
                               -1, &q, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  // Result columns count from 0 in the order of the SELECT list, so a column added in the middle
  // shifts the numbers after it.
  EXPECT_EQ(sqlite3_column_int64(q, 0), 0x00ABCDEF);
  EXPECT_EQ(sqlite3_column_int(q, 1), 1);
  EXPECT_EQ(sqlite3_column_int(q, 2), 3);
  EXPECT_EQ(sqlite3_column_int64(q, 3), kMar7_1999);
  EXPECT_EQ(sqlite3_column_int(q, 4), 15);
  EXPECT_EQ(sqlite3_column_int(q, 5), 6);
  EXPECT_EQ(sqlite3_column_int(q, 6), 130);
  // SQLite owns the returned text and keeps it valid until the statement is stepped, reset or
  // finalized, so it is compared on the spot.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 7)), "text 1");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 8)), "Lunch at Ann's");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 9)), "text 5");
  EXPECT_EQ(sqlite3_column_int(q, 10), 1);
  // The statement has to go first: sqlite3_close refuses with SQLITE_BUSY while a prepared
  // statement is still open.
  sqlite3_finalize(q);
  sqlite3_close(db);

  // A to-do file is not an expense file.
  CToDoTable todo;
  const std::string todoPath = home.path() + "/todo.dat";
  ASSERT_EQ(todo.SaveTo(todoPath), 0);
  CExpenseTable other;
  EXPECT_EQ(other.OpenFrom(todoPath, 0), kRowtabForeignFile);
}

TEST(ExpenseRecord, AccessorsAnswerUnboundWithoutARowOrAField) {
  CExpenseTable table;
  CExpenseRecord r(table, 0);
  time_t when = 0;
  int32_t value = 0;
  std::string text;
  bool on = false;
  EXPECT_EQ(r.GetDate(when), kRowtabUnbound);
  EXPECT_EQ(r.SetType(1), kRowtabUnbound);
  EXPECT_EQ(r.GetCurrency(value), kRowtabUnbound);
  EXPECT_EQ(r.SetText(1, "x"), kRowtabUnbound);
  EXPECT_EQ(r.GetPrivate(on), kRowtabUnbound);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  EXPECT_EQ(r.GetDate(when), 0);
  // A new row's date is maxDate, not 0, so code that looks for undated expenses must compare with
  // maxDate.
  EXPECT_EQ(when, maxDate);
  // Valid text numbers run from 1 to 5; 0 here and 6 below are the nearest values outside.
  EXPECT_EQ(r.GetText(0, text), kRowtabUnbound);
  EXPECT_EQ(r.SetText(6, "x"), kRowtabUnbound);
  EXPECT_EQ(r.GetText(5, text), 0);

  // An expense record bound to a row of another schema finds no fields.
  CBaseTable plain(0);
  CExpenseRecord stray(plain, 0);
  ASSERT_EQ(plain.AppendBlankRecord(stray), 0);
  // The record does have a row here, so kRowtabUnbound covers two situations: no row at all, and a
  // row without the field asked for.
  EXPECT_EQ(stray.GetType(value), kRowtabUnbound);
  EXPECT_EQ(stray.SetText(1, "x"), kRowtabUnbound);
  EXPECT_EQ(stray.GetDate(when), kRowtabUnbound);
}

TEST(ExpenseRecord, SettersMarkARecordModifiedOnlyWhenTheValueChanges) {
  struct Case {
    const char* what;
    std::function<void(CExpenseRecord&)> set;
  };
  const std::vector<Case> cases = {
      {"date", [](CExpenseRecord& r) { r.SetDate(kMar7_1999 + 86400); }},
      {"type", [](CExpenseRecord& r) { r.SetType(16); }},
      {"payment", [](CExpenseRecord& r) { r.SetPaymentMethod(1); }},
      {"currency", [](CExpenseRecord& r) { r.SetCurrency(131); }},
      {"text 1", [](CExpenseRecord& r) { r.SetText(1, "other"); }},
      {"text 5", [](CExpenseRecord& r) { r.SetText(5, "other"); }},
      {"private", [](CExpenseRecord& r) { r.SetPrivate(false); }},
  };
  for (const Case& c : cases) {
    CExpenseTable table;
    CExpenseRecord r(table, 0);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    Fill(r);
    // Fill left the row as modified. Clearing that first lets the checks below see a mark made by
    // a later setter.
    r.SetStatus(kStatusNone);
    r.SetDate(kMar7_1999);  // the values it has
    r.SetType(15);
    r.SetText(1, "text 1");
    r.SetPrivate(true);
    EXPECT_EQ(Status(r), kStatusNone) << c.what << ": unchanged values leave it alone";
    c.set(r);
    EXPECT_EQ(Status(r), kStatusModified) << c.what;
    EXPECT_TRUE(r.IsArchived()) << c.what;

    // The case has already changed its field, so Fill puts the old value back; without that the
    // second c.set would write an equal value and prove nothing. Fill also ends with
    // kStatusModified, hence the second SetStatus after it.
    r.SetStatus(kStatusAdded);
    Fill(r);
    r.SetStatus(kStatusAdded);
    c.set(r);
    EXPECT_EQ(Status(r), kStatusAdded) << c.what << ": an added record stays added";

    // This record is on the same single row as r, but its flag of 1 switches tracking off. In the
    // type case the value goes from 15 to 16 and the status still stays kStatusNone.
    CExpenseRecord walk(table, 1);  // the archive walk: untracked
    CBaseIterator(table).FindFirst(walk, 0);
    walk.SetStatus(kStatusNone);
    Fill(walk);
    walk.SetStatus(kStatusNone);
    c.set(walk);
    EXPECT_EQ(Status(walk), kStatusNone) << c.what;
  }
}

TEST(ExpenseRecord, EqualsComparesTheContentAndTheArchiveBit) {
  struct Case {
    const char* what;
    std::function<void(CExpenseRecord&)> change;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"nothing", [](CExpenseRecord&) {}, true},
      {"record id", [](CExpenseRecord& r) { r.SetRecordId(7); }, true},
      {"status", [](CExpenseRecord& r) { r.SetStatus(kStatusDeleted); }, true},
      {"category", [](CExpenseRecord& r) { r.SetCategoryId(9); }, true},
      {"date", [](CExpenseRecord& r) { r.SetDate(0); }, false},
      {"type", [](CExpenseRecord& r) { r.SetType(0); }, false},
      {"payment", [](CExpenseRecord& r) { r.SetPaymentMethod(0); }, false},
      {"currency", [](CExpenseRecord& r) { r.SetCurrency(255); }, false},
      {"text 2", [](CExpenseRecord& r) { r.SetText(2, ""); }, false},
      {"text 4", [](CExpenseRecord& r) { r.SetText(4, "text 4 "); }, false},
      {"private", [](CExpenseRecord& r) { r.SetPrivate(false); }, false},
      {"archive bit", [](CExpenseRecord& r) { r.SetArchiveBit(false); }, false},
  };
  for (const Case& c : cases) {
    CExpenseTable table;
    CExpenseRecord a(table, 0);
    CExpenseRecord b(table, 0);
    ASSERT_EQ(table.AppendBlankRecord(a), 0);
    ASSERT_EQ(table.AppendBlankRecord(b), 0);
    Fill(a);
    Fill(b);
    c.change(b);
    // Both directions are checked, since b alone was changed and a one-sided comparison could miss
    // it. Trailing spaces count: "text 4 " differs from "text 4".
    EXPECT_EQ(a.Equals(b), c.equal) << c.what;
    EXPECT_EQ(b.Equals(a), c.equal) << c.what;
  }
  CExpenseTable table;
  CExpenseRecord bound(table, 0);
  CExpenseRecord unbound(table, 0);
  table.AppendBlankRecord(bound);
  EXPECT_FALSE(bound.Equals(unbound));
  EXPECT_FALSE(unbound.Equals(bound));
  // Equals is false even for a record compared with itself when it has no row, so it cannot serve
  // as an identity test.
  EXPECT_FALSE(unbound.Equals(unbound));
}

TEST(ExpenseRecord, CopyFromTakesEveryFieldAndTheArchiveBit) {
  CExpenseTable table;
  CExpenseRecord from(table, 0);
  CExpenseRecord to(table, 0);
  CExpenseRecord unbound(table, 0);
  ASSERT_EQ(table.AppendBlankRecord(from), 0);
  Fill(from);
  // CopyFrom writes into an existing row and does not create one, so the target needs
  // AppendBlankRecord first.
  EXPECT_EQ(to.CopyFrom(from), -1);
  ASSERT_EQ(table.AppendBlankRecord(to), 0);
  EXPECT_EQ(to.CopyFrom(unbound), -1);
  ASSERT_EQ(to.CopyFrom(from), 0);
  // Equals passes over record id, category and status, so those three are read back one by one
  // below.
  EXPECT_TRUE(to.Equals(from));
  uint32_t id = 0;
  int32_t category = 0;
  to.GetRecordId(id);
  to.GetCategoryId(category);
  EXPECT_EQ(id, 0x00ABCDEFu);
  EXPECT_EQ(category, 3);
  EXPECT_EQ(Status(to), kStatusModified);
  EXPECT_TRUE(to.IsArchived());
}

TEST(ExpenseTable, AppendDuplicateCopiesTheRecordWithoutMarkingIt) {
  CExpenseTable scratch;
  CExpenseRecord source(scratch, 0);
  ASSERT_EQ(scratch.AppendBlankRecord(source), 0);
  Fill(source);
  // With the source unmarked, a modified status on the copy could come only from the copying
  // itself.
  source.SetStatus(kStatusNone);

  CExpenseTable main;
  CExpenseRecord target(main, 0);  // tracked: the copy must not count as a change
  ASSERT_EQ(main.AppendDuplicateRecord(source, target, 1), 0);
  EXPECT_EQ(main.GetRecordCount(), 1);
  EXPECT_EQ(&target.GetTable(), &main);
  EXPECT_TRUE(target.Equals(source));
  uint32_t id = 0;
  int32_t category = 0;
  target.GetRecordId(id);
  target.GetCategoryId(category);
  EXPECT_EQ(id, 0x00ABCDEFu);
  EXPECT_EQ(category, 3);
  EXPECT_EQ(Status(target), kStatusNone);
  EXPECT_TRUE(target.IsArchived());

  // A plain record on an expense row is copied as well.
  CBaseRecord plain(scratch, 0);
  // The record is of the base class but its row has the expense schema. The copy depends on the
  // row's fields, not on the record's C++ class.
  ASSERT_EQ(CBaseIterator(scratch).FindFirst(plain, 0), 0);
  CExpenseRecord second(main, 0);
  ASSERT_EQ(main.AppendDuplicateRecord(plain, second, 1), 0);
  EXPECT_TRUE(second.Equals(source));
  // Emptying the table lets the count at the end of the test be 1 for the last copy alone.
  main.PurgeAllRecords();

  CExpenseRecord fresh(main, 0);
  // With 0 as the last argument the content is copied but the id stays 0 and the archive bit off,
  // as for a new record. With 1, as above, both come along.
  ASSERT_EQ(main.AppendDuplicateRecord(source, fresh, 0), 0);
  fresh.GetRecordId(id);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(Status(fresh), kStatusNone);
  EXPECT_FALSE(fresh.IsArchived());
  std::string text;
  fresh.GetText(5, text);
  EXPECT_EQ(text, "text 5");
  EXPECT_EQ(main.GetRecordCount(), 1);
}

TEST(ExpenseTable, AppendDuplicateRefusesWhatItCannotCopy) {
  CExpenseTable main;
  CExpenseTable scratch;
  CExpenseRecord unbound(scratch, 0);
  CExpenseRecord target(main, 0);
  EXPECT_EQ(main.AppendDuplicateRecord(unbound, target, 1), -1);

  CToDoTable todo;
  CToDoRecord item(todo, 0);
  ASSERT_EQ(todo.AppendBlankRecord(item), 0);
  // The to-do record is bound, so this refusal is about its schema and not about a missing row.
  EXPECT_EQ(main.AppendDuplicateRecord(item, target, 1), -1);

  CExpenseRecord source(scratch, 0);
  ASSERT_EQ(scratch.AppendBlankRecord(source), 0);
  // A to-do record can be constructed on an expense table, so the mismatch is caught when it is
  // passed as the target. The source is a good one here, which leaves the target as the reason.
  CToDoRecord wrongTarget(main, 0);
  EXPECT_EQ(main.AppendDuplicateRecord(source, wrongTarget, 1), kRowtabBadArgument);
  EXPECT_EQ(main.GetRecordCount(), 0) << "no half-made row is left behind";
}

}  // namespace
