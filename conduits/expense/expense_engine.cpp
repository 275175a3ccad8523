/*
 * Plugs the expense table, record and adaptor into the shared conduit engine. The constructor
 * installs the adaptor, which later also holds the currencies exchanged with the handheld. At a
 * save, those currencies and the main table go into the text export before the base class writes
 * the desktop file.
 */
#include "conduits/expense/expense_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "conduits/expense/expense_adaptor.h"
#include "conduits/expense/expense_codec.h"
#include "conduits/expense/expense_export.h"
#include "conduits/expense/expense_text_ids.h"
#include "conduits/framework/engine_text_ids.h"
#include "suite/vorncmn/own_table.h"

namespace {

constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/expense/strings/expense.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two expense texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

constexpr size_t kDescriptionSize = 256;

}  // namespace

const OwnStringTable& ExpenseOwnTexts() {
  return kOwnTexts;
}

CExpenseEngine::CExpenseEngine(ConduitCallback callback, const ConduitRunInfo* info,
                               HLANG languageLibrary)
    : CConduitEngine(callback, info, languageLibrary, kOwnTexts) {
  auto adaptor = std::make_unique<CExpenseAdaptor>();
  // adaptor_ owns the object and expenseAdaptor_ only points at it, so the pointer must be taken
  // before the move and is good only while adaptor_ keeps this adaptor.
  expenseAdaptor_ = adaptor.get();
  adaptor_ = std::move(adaptor);
  recordBufferSize_ = kExpenseRecordBufferSize;
}

CExpenseEngine::~CExpenseEngine() = default;

int32_t CExpenseEngine::CreateTable(std::unique_ptr<CBaseTable>& table) {
  // The non-throwing new turns an allocation failure into a null pointer, and so into the result
  // -1.
  table.reset(new (std::nothrow) CExpenseTable());
  return table ? 0 : -1;
}

int32_t CExpenseEngine::CreateRecord(std::unique_ptr<CBaseRecord>& record, CBaseTable& table,
                                     int16_t recordFlag) {
  record.reset(new (std::nothrow) CExpenseRecord(table, recordFlag));
  return record ? 0 : -1;
}

void CExpenseEngine::SetArchiveExtension() {
  std::strcpy(archiveExtension_, ".EXA");
}

CustomCurrencies CExpenseEngine::Currencies() const {
  // Exchanged currencies win even when the table holds others; with neither source, all twelve
  // texts are empty.
  if (const auto& exchanged = expenseAdaptor_->ExchangedCurrencies()) return *exchanged;
  return mainTable_ ? CurrenciesFromTableString(mainTable_->GetTableString()) : CustomCurrencies{};
}

int32_t CExpenseEngine::SaveDesktopFile(const std::string& path) {
  // An export that cannot be written is no reason to keep the file unsaved.
  if (mainTable_) {
    WriteExpenseExport(path, *mainTable_, Currencies(),
                       [this](uint32_t id) { return LanguageText(id); });
  }
  return CConduitEngine::SaveDesktopFile(path);
}

void CExpenseEngine::DescribeRecord(CBaseRecord& record, char* text) {
  auto* expense = dynamic_cast<CExpenseRecord*>(&record);
  // With another record type or no buffer, text is left as it was.
  if (expense == nullptr || text == nullptr) return;
  std::string text1, text2, text3;
  expense->GetText(1, text1);
  expense->GetText(2, text2);
  expense->GetText(3, text3);
  // The texts appear in the order 3, 2, 1. The longest line is 7 + 20 + 2 + 20 + 2 + 30 = 81
  // characters, well within kDescriptionSize.
  const std::string line =
      "       " + text3.substr(0, 20) + ", " + text2.substr(0, 20) + ", " + text1.substr(0, 30);
  CopyText(text, kDescriptionSize, line);
}

void CExpenseEngine::GetLogConduitName(char* buffer, size_t size) {
  CopyText(buffer, size, OwnText(expense_text::kName));
}

int32_t CExpenseEngine::FilterConvertError(int32_t error, CBaseRecord&) {
  return error != 0;
}
