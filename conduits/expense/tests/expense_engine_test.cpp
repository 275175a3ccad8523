// The expense engine's own operations and its texts.
#include "conduits/expense/expense_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "conduits/expense/expense_adaptor.h"
#include "conduits/expense/expense_codec.h"
#include "conduits/expense/expense_export.h"
#include "conduits/expense/expense_text_ids.h"
#include "conduits/framework/engine_text_ids.h"
#include "platform/files/atomic_file.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/vorncmn.h"
#include "tests/support/temp_home.h"

namespace {

// Opens the protected state the tests look at.
class TestEngine : public CExpenseEngine {
 public:
  using CExpenseEngine::CExpenseEngine;
  const char* Extension() const { return archiveExtension_; }
  uint16_t BufferSize() const { return recordBufferSize_; }
  // The engine takes ownership. A test that still needs the table must take a reference before the
  // move.
  void SetMainTable(std::unique_ptr<CBaseTable> table) { mainTable_ = std::move(table); }
};

// Binary mode keeps the CR LF line ends as they are. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExpenseEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine gets the address of info_, which is declared before engine_ and so is destroyed
    // after it.
    std::memset(&info_, 0, sizeof info_);
    engine_ = std::make_unique<TestEngine>(nullptr, &info_, nullptr);
  }
  // Done here and not at the end of a test, so the hook is also removed when an ASSERT leaves the
  // test early.
  void TearDown() override { platform::SetAtomicWriteHookForTest(nullptr); }

  testsupport::TempHome home_;
  ConduitRunInfo info_;
  std::unique_ptr<TestEngine> engine_;
};

TEST_F(ExpenseEngine, MakesExpenseTablesAndRecords) {
  std::unique_ptr<CBaseTable> table;
  ASSERT_EQ(engine_->CreateTable(table), 0);
  ASSERT_NE(dynamic_cast<CExpenseTable*>(table.get()), nullptr);
  std::unique_ptr<CBaseRecord> record;
  ASSERT_EQ(engine_->CreateRecord(record, *table, 0), 0);
  auto* expense = dynamic_cast<CExpenseRecord*>(record.get());
  ASSERT_NE(expense, nullptr);
  EXPECT_EQ(&expense->GetTable(), table.get());
  ASSERT_EQ(table->AppendBlankRecord(*expense), 0);
  EXPECT_TRUE(expense->IsChangeTracking());
  // The same pointer is passed again, so the raw pointer `expense` must not be used from here on.
  ASSERT_EQ(engine_->CreateRecord(record, *table, 1), 0);
  ASSERT_EQ(table->AppendBlankRecord(*record), 0);
  EXPECT_FALSE(record->IsChangeTracking()) << "record flag 1: the archive walk";

  // The extension is empty until SetArchiveExtension has been called.
  EXPECT_STREQ(engine_->Extension(), "");
  engine_->SetArchiveExtension();
  EXPECT_STREQ(engine_->Extension(), ".EXA");
  EXPECT_EQ(engine_->BufferSize(), 9000);
  EXPECT_NE(dynamic_cast<CExpenseAdaptor*>(&engine_->Adaptor()), nullptr);
}

TEST_F(ExpenseEngine, DescribesARecordByTexts3To1) {
  CExpenseTable table;
  CExpenseRecord r(table, 0);
  ASSERT_EQ(table.AppendBlankRecord(r), 0);
  r.SetText(1, "1234567890123456789012345678901234");  // 34: cut to 30
  r.SetText(2, "Grand Hotel du Louvre Paris");         // cut to 20
  r.SetText(3, "Paris");
  char text[256];
  std::memset(text, 0, sizeof text);
  engine_->DescribeRecord(r, text);
  // Seven spaces, then texts 3, 2 and 1 joined by a comma and a space. Text 2 is cut in the middle
  // of a word: 20 characters end at "Louvr".
  EXPECT_STREQ(text, "       Paris, Grand Hotel du Louvr, 123456789012345678901234567890");

  r.SetText(1, std::string(300, 'a'));
  r.SetText(2, std::string(300, 'b'));
  r.SetText(3, std::string(300, 'c'));
  // The buffer holds no zero byte beforehand, so strlen finds the right length only if the engine
  // writes the terminator itself.
  std::memset(text, 0x55, sizeof text);
  engine_->DescribeRecord(r, text);
  // The sum is 81: the indent, text 3 cut to 20, text 2 to 20 and text 1 to 30, with two
  // separators of two characters. However long the texts are, the result stays far below the 256
  // bytes of the buffer.
  EXPECT_EQ(std::strlen(text), 7u + 20 + 2 + 20 + 2 + 30);

  // A record of another kind is no error; its description is just empty.
  CToDoTable todo;
  CToDoRecord item(todo, 0);
  todo.AppendBlankRecord(item);
  std::memset(text, 0, sizeof text);
  engine_->DescribeRecord(item, text);
  EXPECT_STREQ(text, "");
}

TEST_F(ExpenseEngine, EveryConversionErrorStopsWithoutALogLine) {
  std::vector<tdlog::Line> lines;
  // The hook holds a reference to the local `lines`, so it has to be taken off before this
  // function returns.
  tdlog::SetCaptureHook([&lines](const tdlog::Line& line) { lines.push_back(line); });
  CExpenseTable table;
  CExpenseRecord r(table, 0);
  table.AppendBlankRecord(r);
  // Zero means no error and passes through; the codes below must each come back as something other
  // than zero, which stops the run.
  EXPECT_EQ(engine_->FilterConvertError(0, r), 0);
  EXPECT_NE(engine_->FilterConvertError(kDateTranslated, r), 0) << "a date before 1970 stops";
  EXPECT_NE(engine_->FilterConvertError(kUnpackRecordFailed, r), 0);
  EXPECT_NE(engine_->FilterConvertError(kRowtabUnbound, r), 0);
  tdlog::SetCaptureHook({});
  EXPECT_TRUE(lines.empty());
}

TEST_F(ExpenseEngine, SavingWritesTheExportAndAnswersTheFilesResult) {
  auto table = std::make_unique<CExpenseTable>();
  table->GetCategoryManager()->Add(new CCategory(0, 0, "Unfiled"));
  table->SetTableString("Won\nW\nKRW\n");
  CExpenseRecord r(*table, 1);
  ASSERT_EQ(table->AppendBlankRecord(r), 0);
  // Currency values from 128 on are the custom ones, 128 being entry 0. The record must use it,
  // since the export lists only currencies that occur in records and would otherwise look the same
  // for any custom table.
  r.SetCurrency(128);
  r.SetDate(920764800);
  // Moving the unique_ptr does not move the table itself, so this reference and the record's link
  // to the table stay valid while the engine owns it.
  CExpenseTable& main = *table;
  engine_->SetMainTable(std::move(table));

  const std::string desktop = home_.path() + "/expense.dat";
  const ExpenseTextSource text = [this](uint32_t id) { return engine_->LanguageText(id); };
  const int32_t saved = engine_->SaveDesktopFile(desktop);
  // The qualified name calls the base class's save directly. Equal results show that writing the
  // export does not change what the caller is told.
  EXPECT_EQ(saved, engine_->CConduitEngine::SaveDesktopFile(desktop));
  CustomCurrencies fromTable;
  // Before any exchange there are no handheld currencies, so the export falls back on those in the
  // table string.
  fromTable[0] = {"Won", "W", "KRW"};
  EXPECT_EQ(ReadFile(home_.path() + "/expense.txt"), BuildExpenseExport(main, fromTable, text));

  // After the exchange the export shows the currencies the handheld holds.
  std::vector<uint8_t> block(800, 0);
  // Only the label is written; the zeros around it make the symbol and the third empty, as in the
  // expected entry below.
  std::memcpy(block.data() + 280, "Peso", 4);
  InfoBlockBuffer info{};
  info.buffer = block.data();
  info.bufferSize = 800;
  info.blockSize = 400;
  // An ordinary fast run, in which the handheld's currencies win and Peso replaces Won.
  engine_->Adaptor().ExchangeAppInfoExtras(&info, &main, SYNC_FAST, FIRST_SYNC_NONE);
  CustomCurrencies fromHandheld;
  fromHandheld[0] = {"Peso", "", ""};
  EXPECT_EQ(engine_->Currencies()[0].label, "Peso");
  engine_->SaveDesktopFile(desktop);
  // The expected text comes from the same builder, so this checks which currencies and which path
  // are used. The format itself is tested with the export.
  EXPECT_EQ(ReadFile(home_.path() + "/expense.txt"), BuildExpenseExport(main, fromHandheld, text));

  // An export that cannot be written does not stop the save.
  platform::SetAtomicWriteHookForTest(
      [](platform::AtomicWriteStep s) { return s != platform::AtomicWriteStep::kCreateTemp; });
  EXPECT_EQ(engine_->SaveDesktopFile(desktop), saved);
}

// The expense wording of the engine's texts and the conduit's own, in the own
// table and in the language library COSTLANG, which carry the same list.
TEST(ExpenseTexts, TheOwnTableAndCostlangCarryTheSameTexts) {
  const OwnStringTable& own = ExpenseOwnTexts();
  const std::pair<uint32_t, const char*> samples[] = {
      {expense_text::kName, "Expense"},
      {expense_text::kTrips, "Trips"},
      {expense_text::kCurrency, "Currency"},
      {expense_text::kTrip, "Trip"},
      {expense_text::kExpenses, "Expenses"},
      {expense_text::kEnd, "End"},
      {expense_text::kFirstType, "Airfare"},
      {expense_text::kFirstType + 3, "Business Meals"},
      {expense_text::kFirstType + 27, "Train"},
      {expense_text::kFirstPayment, "American Express"},
      {expense_text::kFirstPayment + 6, "VISA"},
      {expense_text::kFirstCountry, "Australia"},
      {expense_text::kFirstCountry + 23, "United States"},
      {expense_text::kCountryEu, "EU"},
      {engine_text::kCopyToHandheldFailed,
       "   - Could not copy the following record to the handheld:"},
      {engine_text::kDiskFullHint,
       "     Your disk on your PC may be full.  Check the disk space and perform a Tandry "
       "operation again."},
      {engine_text::kDesktopWord, "Desktop"},
      {engine_text::kHandheldWord, "Handheld"},
      {engine_text::kCountLine, "     %1s = %2ld, %3s = %4ld"},
  };
  for (const auto& [id, text] : samples) {
    ASSERT_NE(own.Find(id), nullptr) << id;
    EXPECT_STREQ(own.Find(id), text) << id;
  }
  // The types are numbered without gaps, so each of the 28 ids needs a text; the samples above
  // cover only three of them.
  for (uint32_t id = expense_text::kFirstType; id < expense_text::kFirstType + 28; ++id)
    EXPECT_NE(own.Find(id), nullptr) << id;
  for (uint32_t id = 81000; id <= 81031; ++id) {
    // The ids strictly between these two need no text; the two ids themselves do.
    if (id > engine_text::kDesktopWord && id < engine_text::kCategoryMoveFailed) continue;
    EXPECT_NE(own.Find(id), nullptr) << "engine text " << id;
  }
  // The opposite direction: the table may not carry an id outside the two ranges.
  for (uint32_t i = 0; i < own.count; ++i) {
    const uint32_t id = own.entries[i].id;
    EXPECT_TRUE((id >= 81000 && id <= 81031) || (id >= 81300 && id <= 81399)) << id;
  }

  int error = -1;
  // The preset -1 shows in the failure message if the library could not be opened and no error was
  // set either.
  HLANG lib = OpenLanguageLibrary("COSTLANG.DLL", nullptr, &error);
  ASSERT_NE(lib, nullptr) << error;
  // Going through the own table's entries compares every text in it, not just the samples.
  for (uint32_t i = 0; i < own.count; ++i)
    EXPECT_EQ(vorncmn::LoadString(lib, own.entries[i].id), own.entries[i].text);
  CloseLanguageLibrary(lib, nullptr);
}

}  // namespace
