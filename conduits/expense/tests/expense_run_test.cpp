// Whole expense runs against the simulated handheld: the records both ways,
// the currencies per run, the export beside the file and the 1965 stop.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "conduits/expense/expense_engine.h"
#include "conduits/expense/expense_export.h"
#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {
namespace {

// Binary mode keeps the CR LF line ends the export checks compare. A file that can't be opened
// reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Packs a handheld expense record: the date high byte first, type, payment, currency and a zero
// byte, then five NUL-terminated texts. Texts left out of the list become a lone NUL, so a body
// with no texts is still 6 + 5 = 11 bytes.
Bytes ExpenseBody(uint16_t date, uint8_t type, uint8_t payment, uint8_t currency,
                  const std::vector<std::string>& texts) {
  Bytes body{
      static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(date), type, payment, currency, 0};
  for (size_t i = 0; i < 5; ++i) {
    const std::string t = i < texts.size() ? texts[i] : "";
    body.insert(body.end(), t.begin(), t.end());
    body.push_back(0);
  }
  return body;
}

// The four currency entries after the categories, 28 bytes each.
Bytes Currencies(const std::vector<std::array<std::string, 3>>& entries) {
  // The extra bytes start at block offset 274, right after the category part, and the entries at
  // 280, which leaves six zero bytes between them. Four entries fill the rest: 6 + 4 * 28 = 118 =
  // 392 - 274.
  Bytes extra(392 - 274, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = extra.data() + (280 - 274) + 28 * i;
    // Within an entry the three texts sit at 0, 16 and 20. Nothing is cut here, so a test must
    // pass texts that fit, and at most four entries. An empty entry stays all zero.
    std::memcpy(e, entries[i][0].data(), entries[i][0].size());
    std::memcpy(e + 16, entries[i][1].data(), entries[i][1].size());
    std::memcpy(e + 20, entries[i][2].data(), entries[i][2].size());
  }
  return extra;
}

class ExpenseRun : public EngineTest {
 protected:
  int32_t RunExpense(SyncType type) {
    info.syncType = type;
    CExpenseEngine engine(nullptr, &info, nullptr);
    return engine.Run();
  }
  std::string ExportPath() const { return folder + "todo.txt"; }
  // The setters act on the row AppendBlankRecord has just made, so they must come after it and
  // before SaveTo. The date is 7 March 1999, 10657 days of 86400 seconds after 1970.
  void WriteExpenseDesktop(const std::string& tableString) {
    CExpenseTable table;
    table.GetCategoryManager()->Add(new CCategory(0, 0, "Unfiled"));
    table.GetCategoryManager()->Add(new CCategory(1, 1, "Business"));
    table.SetTableString(tableString);
    CExpenseRecord r(table, 1);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    r.SetRecordId(500);
    r.SetCategoryId(1);
    r.SetDate(920764800);
    r.SetCurrency(129);
    r.SetText(1, "desk");
    ASSERT_EQ(table.SaveTo(DesktopPath()), 0);
  }
};

// With no desktop file yet, the fast sync turns into a copy from the handheld.
TEST_F(ExpenseRun, AFirstFastSyncMakesTheFileAndItsExport) {
  HandheldDb(AppBlock({"Unfiled", "Business"}, {0, 1}, 0,
                      Currencies({{"Peso", "P", "MXN"}, {}, {"Kroner", "kr", "DKK"}})));
  AddHandheldItem(11, 0, 1, ExpenseBody(DateWord(1999, 3, 7), 15, 1, 130, {"12.50", "Cafe"}));
  AddHandheldItem(12, 0, 0, ExpenseBody(0xFFFF, 10, 6, 7, {"300", "Ritz", "Paris"}));
  ASSERT_EQ(RunExpense(SYNC_FAST), 0);

  CExpenseTable table;
  ASSERT_EQ(table.OpenFrom(DesktopPath(), 0), 0);
  EXPECT_EQ(table.GetRecordCount(), 2);
  // The free second entry keeps its three empty lines, so Kroner stays third, where currency 130
  // of record 11 finds it.
  EXPECT_EQ(table.GetTableString(), "Peso\nP\nMXN\n\n\n\nKroner\nkr\nDKK\n\n\n\n");
  // Peso is missing from the currency list because neither expense uses it. The date word 0xFFFF
  // comes out as 1/1/2032.
  EXPECT_EQ(
      ReadFile(ExportPath()),
      "Trips\t2\r\nUnfiled\r\nBusiness\r\nEnd\r\n"
      "Currency\t2\r\nFrance\t\tF\r\nKroner\tDKK\tkr\r\nEnd\r\n"
      "Trip\tUnfiled\t1\r\nUnfiled\t1/1/2032\tHotel\tVISA\tFrance\t300\tRitz\tParis\t\t\t12\r\n"
      "End\r\n"
      "Trip\tBusiness\t1\r\nBusiness\t3/7/1999\tLunch\tCash\tKroner\t12.50\tCafe\t\t\t\t11\r\n"
      "End\r\n"
      "Expenses\t2\r\n"
      "Business\t3/7/1999\tLunch\tCash\tKroner\t12.50\tCafe\t\t\t\t11\r\n"
      "Unfiled\t1/1/2032\tHotel\tVISA\tFrance\t300\tRitz\tParis\t\t\t12\r\n"
      "End\r\n");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "Expense");
  EXPECT_EQ(log.back().activity, 20);
}

TEST_F(ExpenseRun, A1965ExpenseStopsTheFastSync) {
  // The desktop file has to exist, or the run would become a plain copy from the handheld and
  // never reach the fast sync.
  WriteExpenseDesktop("");
  HandheldDb();
  AddHandheldItem(11, kRecordDirty, 0, ExpenseBody(DateWord(1965, 6, 15), 1, 1, 23, {"40"}));
  EXPECT_EQ(RunExpense(SYNC_FAST), kUnpackRecordFailed);
  for (const tdlog::Line& line : log) EXPECT_NE(line.activity, 5) << line.text;
}

TEST_F(ExpenseRun, TheDesktopsCurrenciesGoToTheHandheldWhenItOverwrites) {
  for (auto [type, first] : {std::pair{SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_NONE},
                             std::pair{SYNC_FAST, FIRST_SYNC_HANDHELD}}) {
    // A fresh handheld for the second pass, so it can't succeed on what the first one wrote.
    model = handheld::Model();
    WriteExpenseDesktop("Won\nW\nKRW\nBaht\nB\nTHB\n");
    HandheldDb(AppBlock({"Unfiled", "Business"}, {0, 1}, 0, Currencies({{"Peso", "P", "MXN"}})));
    info.firstSync = first;
    ASSERT_EQ(RunExpense(type), 0) << type;
    const Bytes& block = *HandheldDb().appBlock;
    // The reads below at 280 and 308, one 28-byte entry apart, need the whole block to be there.
    ASSERT_GE(block.size(), 392u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[280])), "Won") << type;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[308])), "Baht") << type;
    CExpenseTable table;
    ASSERT_EQ(table.OpenFrom(DesktopPath(), 0), 0);
    // The desktop keeps its own two entries, and the handheld's Peso must not have come across.
    EXPECT_EQ(table.GetTableString(), "Won\nW\nKRW\nBaht\nB\nTHB\n") << type;
    EXPECT_NE(ReadFile(ExportPath()).find("Baht"), std::string::npos) << type;
  }
}

}  // namespace
}  // namespace enginetest
