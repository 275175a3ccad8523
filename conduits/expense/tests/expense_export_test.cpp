// The text export: its bytes, built by hand, for an empty file and for a file
// with records of every kind of value; where it is written and how.
#include "conduits/expense/expense_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "conduits/expense/expense_engine.h"
#include "conduits/framework/tests/local_zone.h"
#include "platform/files/atomic_file.h"
#include "suite/rowtab21/rowtab21.h"
#include "tests/support/temp_home.h"

namespace {

constexpr time_t kMar7_1999 = 920764800;  // 00:00 UTC
// 2000 is a leap year although it ends a century, so a wrong calendar rule would print 1 March
// here.
constexpr time_t kFeb29_2000 = 951782400;

std::string OwnText(uint32_t id) {
  const char* text = ExpenseOwnTexts().Find(id);
  // An id without a text gives an empty string; building a std::string from the null pointer would
  // be undefined.
  return text != nullptr ? text : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Expense {
  uint32_t id;
  int32_t category;
  time_t date;
  int32_t type;
  int32_t payment;
  int32_t currency;
  std::array<std::string, 5> texts;
};

class ExpenseExport : public ::testing::Test {
 protected:
  void AddCategory(int32_t index, const std::string& name) {
    // The first number is the index plus 10, so the two never agree. "Paris trip" gets 13 and 3,
    // and records carrying 3 must find it, which fails if the export looks a category up by the
    // wrong number.
    table_.GetCategoryManager()->Add(new CCategory(static_cast<uint8_t>(index + 10), index, name));
  }
  void Add(const Expense& e) {
    CExpenseRecord r(table_, 1);
    // The row has to exist before the setters below can fill it. A failing ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(table_.AppendBlankRecord(r), 0);
    r.SetRecordId(e.id);
    r.SetCategoryId(e.category);
    r.SetDate(e.date);
    r.SetType(e.type);
    r.SetPaymentMethod(e.payment);
    r.SetCurrency(e.currency);
    // Texts are numbered from 1, so texts[0] becomes text 1, the amount in the records below.
    for (int n = 0; n < 5; ++n) r.SetText(n + 1, e.texts[n]);
  }
  std::string Build() { return BuildExpenseExport(table_, custom_, OwnText); }

  // The export prints local dates, so the zone is fixed to keep midnight UTC on 7 March from
  // becoming the 6th on a machine further west.
  LocalZone utc_{"UTC0"};
  CExpenseTable table_;
  CustomCurrencies custom_;
};

TEST_F(ExpenseExport, AFileWithoutRecords) {
  AddCategory(0, "Unfiled");
  AddCategory(1, "Business");
  // Sections are written even when they are empty, each with its count and its End line, and every
  // category gets its own Trip section.
  EXPECT_EQ(Build(),
            "Trips\t2\r\nUnfiled\r\nBusiness\r\nEnd\r\n"
            "Currency\t0\r\nEnd\r\n"
            "Trip\tUnfiled\t0\r\nEnd\r\n"
            "Trip\tBusiness\t0\r\nEnd\r\n"
            "Expenses\t0\r\nEnd\r\n");
  // Without categories there are no Trip sections at all, while the other three remain.
  CExpenseTable bare;
  EXPECT_EQ(BuildExpenseExport(bare, custom_, OwnText),
            "Trips\t0\r\nEnd\r\nCurrency\t0\r\nEnd\r\nExpenses\t0\r\nEnd\r\n");
}

TEST_F(ExpenseExport, RecordsOfEveryKindOfValue) {
  AddCategory(0, "Unfiled");
  AddCategory(1, "Business");
  // Index 2 is left out, so a category's position in the list differs from its index.
  AddCategory(3, "Paris trip");
  // No record uses Peso, so it must not appear in the Currency section.
  custom_[0] = {"Peso", "P", "MXN"};
  custom_[2] = {"Kroner", "kr", "DKK"};
  // Custom currency 2 (value 130); texts with tabs, line ends and a lone CR.
  Add({101,
       3,
       kMar7_1999,
       15,
       1,
       130,
       {"12.50", "Cafe\tde\tFlore", "Paris", "Ann\r\nBob", "line1\nline2\r"}});
  // 25 hours after the base date is 01:00 on 8 March; only the date is printed.
  Add({102, 1, kMar7_1999 + 86400 + 3600, 10, 6, 7, {"300", "Ritz", "Paris", "", ""}});
  // A category the desktop does not have, a type and payment without a name, EU.
  Add({103, 5, kMar7_1999, 30, 9, 133, {"1", "", "", "", ""}});
  // No currency.
  Add({104, 3, kMar7_1999, 27, 3, 255, {"", "", "", "", ""}});
  // A currency without a row, printed and counted as none.
  Add({105, 0, kMar7_1999, 0, 0, 50, {"", "", "", "", ""}});
  Add({106, 1, kFeb29_2000, 8, 2, 22, {"", "", "", "", ""}});
  // The id is the largest 24-bit value and is printed in decimal, as 16777215.
  Add({0x00FFFFFF, 1, kFeb29_2000, 17, 5, 7, {"", "", "", "", ""}});

  // The columns are category, date, type, payment, currency, texts 1 to 5 and the record id. Each
  // tab, CR and LF inside a text becomes one space, so "Ann\r\nBob" gets two spaces and the lone
  // CR leaves one at the end; otherwise a text could break the columns or the line.
  const std::string r1 =
      "Paris trip\t3/7/1999\tLunch\tCash\tKroner\t12.50\tCafe de Flore\tParis\tAnn  Bob\t"
      "line1 line2 \t101\r\n";
  const std::string r2 = "Business\t3/8/1999\tHotel\tVISA\tFrance\t300\tRitz\tParis\t\t\t102\r\n";
  // What has no name leaves its column empty but keeps the tab, so the later columns stay in
  // place.
  const std::string r3 = "\t3/7/1999\t\t\tEU\t1\t\t\t\t\t103\r\n";
  const std::string r4 = "Paris trip\t3/7/1999\tTrain\tCredit Card\t\t\t\t\t\t\t104\r\n";
  const std::string r5 = "Unfiled\t3/7/1999\tAirfare\tAmerican Express\t\t\t\t\t\t\t105\r\n";
  const std::string r6 = "Business\t2/29/2000\tGas\tCheck\tUnited Kingdom\t\t\t\t\t\t106\r\n";
  const std::string r7 = "Business\t2/29/2000\tOther\tPrepaid\tFrance\t\t\t\t\t\t16777215\r\n";
  // Four currencies: France counts once for two records, and the values 255 and 50 add no row. EU
  // (133) comes before the custom Kroner (130), so the order is not simply that of the values. A
  // row holds the name, the third text and then the symbol. The record in the missing category
  // appears only under Expenses, so the trips add up to 6 and the last section has 7.
  EXPECT_EQ(Build(),
            "Trips\t3\r\nUnfiled\r\nBusiness\r\nParis trip\r\nEnd\r\n"
            "Currency\t4\r\n"
            "France\t\tF\r\n"
            "United Kingdom\t\t\xA3\r\n"
            "EU\t\t\x80\r\n"
            "Kroner\tDKK\tkr\r\n"
            "End\r\n"
            "Trip\tUnfiled\t1\r\n" +
                r5 + "End\r\n" + "Trip\tBusiness\t3\r\n" + r2 + r6 + r7 + "End\r\n" +
                "Trip\tParis trip\t2\r\n" + r1 + r4 + "End\r\n" + "Expenses\t7\r\n" + r1 + r2 + r3 +
                r4 + r5 + r6 + r7 + "End\r\n");
}

TEST_F(ExpenseExport, BuiltInCurrencyRowsAndTheirSymbols) {
  // Every built-in row once, in table order whatever the record order.
  const char* rows[] = {
      "Australia\t\t$",   "Austria\t\tS",       "Belgium\t\tBF",          "Brazil\t\tRS",
      "Canada\t\t$",      "Denmark\t\tkr",      "Finland\t\tMk",          "France\t\tF",
      "Germany\t\tDM",    "Hong Kong\t\t$",     "Iceland\t\tkr",          "Ireland\t\tIR\xA3",
      "Italy\t\tL.",      "Japan\t\t\xA5",      "Luxembourg\t\tF",        "Mexico\t\t$",
      "Netherlands\t\tF", "New Zealand\t\tS",   "Norway\t\tkr",           "Spain\t\tPts",
      "Sweden\t\tkr",     "Switzerland\t\tSFr", "United Kingdom\t\t\xA3", "United States\t\t$"};
  // The records are added from 23 down to 0, so rows listed in record order would come out
  // reversed and fail.
  for (int32_t c = 23; c >= 0; --c) Add({1, 0, kMar7_1999, 0, 0, c, {}});
  Add({2, 0, kMar7_1999, 0, 0, 23, {}});  // counted once
  std::string expected = "Currency\t24\r\n";
  for (const char* row : rows) expected += std::string(row) + "\r\n";
  expected += "End\r\n";
  const std::string all = Build();
  const size_t at = all.find("Currency\t");
  ASSERT_NE(at, std::string::npos);
  // The End line is part of the comparison, so an extra row after the 24th would fail as well.
  EXPECT_EQ(all.substr(at, expected.size()), expected);
}

TEST_F(ExpenseExport, DatesAreTheLocalDate) {
  // This zone takes the place of the fixture's UTC and has to be alive when Build runs, as that is
  // when dates are turned into text.
  LocalZone est("EST5");
  Add({7, 0, kMar7_1999 + 2 * 3600, 0, 0, 255, {}});  // 21:00 on 6 March in New York
  EXPECT_NE(Build().find("\t3/6/1999\t"), std::string::npos);
}

TEST(ExpenseExportPath, TheExtensionOfTheFileNameOnlyIsReplaced) {
  // Only the last extension goes, so x.y.dat becomes x.y.txt. A dot that starts the file name does
  // not begin an extension: .expense gets .txt added instead of being replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/Expense/expense.dat", "/home/ann/Expense/expense.txt"},
      {"/home/ann/Expense/x.y.dat", "/home/ann/Expense/x.y.txt"},
      {"/home/ann/Expense/expense", "/home/ann/Expense/expense.txt"},
      // A dot in a folder name is no extension: the export stays in the folder.
      {"/home/ann.b/Expense/expense", "/home/ann.b/Expense/expense.txt"},
      {"/home/ann/trips.2024/expense", "/home/ann/trips.2024/expense.txt"},
      {"/home/ann/Expense/.expense", "/home/ann/Expense/.expense.txt"},
      {"expense.dat", "expense.txt"},
  };
  for (const auto& [desktop, exported] : cases) EXPECT_EQ(ExpenseExportPath(desktop), exported);
}

class ExpenseExportFile : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetAtomicWriteHookForTest(nullptr); }
  testsupport::TempHome home_;
  CExpenseTable table_;
  CustomCurrencies custom_;
};

TEST_F(ExpenseExportFile, NeverLandsOutsideTheFilesFolder) {
  const std::string folder = home_.path() + "/trips.2024";
  std::filesystem::create_directories(folder);
  // This is the path that results from cutting the full path at its last dot: "trips.2024/expense"
  // would become "trips.txt", next to the folder.
  const std::string beside = home_.path() + "/trips.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // export runs.
  std::ofstream(beside) << "someone else's";
  ASSERT_TRUE(WriteExpenseExport(folder + "/expense", table_, custom_, OwnText));
  EXPECT_EQ(ReadFile(beside), "someone else's");
  EXPECT_EQ(ReadFile(folder + "/expense.txt"), BuildExpenseExport(table_, custom_, OwnText));
}

TEST_F(ExpenseExportFile, IsReplacedWholeWithMode0600) {
  const std::string desktop = home_.path() + "/expense.dat";
  const std::string exported = home_.path() + "/expense.txt";
  // The old file is much longer than the new export, so writing over it in place would leave x's
  // at the end.
  std::ofstream(exported) << std::string(5000, 'x');
  chmod(exported.c_str(), 0644);
  ASSERT_TRUE(WriteExpenseExport(desktop, table_, custom_, OwnText));
  EXPECT_EQ(ReadFile(exported), BuildExpenseExport(table_, custom_, OwnText));
  struct stat st {};
  ASSERT_EQ(stat(exported.c_str(), &st), 0);
  // The mode is that of the newly written file; the 0644 of the one it replaces is not carried
  // over.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExpenseExportFile, AFailedWriteKeepsTheOldExport) {
  const std::string desktop = home_.path() + "/expense.dat";
  const std::string exported = home_.path() + "/expense.txt";
  std::ofstream(exported) << "the old export";
  for (platform::AtomicWriteStep step :
       {platform::AtomicWriteStep::kCreateTemp, platform::AtomicWriteStep::kWrite,
        platform::AtomicWriteStep::kSync, platform::AtomicWriteStep::kRename}) {
    // A static can be read by a lambda that captures nothing. It is initialised only once, so the
    // step is assigned separately on each pass.
    static platform::AtomicWriteStep failing;
    failing = step;
    platform::SetAtomicWriteHookForTest([](platform::AtomicWriteStep s) { return s != failing; });
    EXPECT_FALSE(WriteExpenseExport(desktop, table_, custom_, OwnText));
    // Even a failure at the rename must leave the old text, so the export may not be touched
    // before that step succeeds.
    EXPECT_EQ(ReadFile(exported), "the old export");
    // The old export is the one entry expected: no expense.dat was created here, so a second entry
    // would be a leftover.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
  }
  // The hook goes first, so that the failure below comes from the missing folder and not from the
  // last step set.
  platform::SetAtomicWriteHookForTest(nullptr);
  // No folder to write into: a failure, not a crash.
  EXPECT_FALSE(WriteExpenseExport(home_.path() + "/gone/expense.dat", table_, custom_, OwnText));
}

}  // namespace
