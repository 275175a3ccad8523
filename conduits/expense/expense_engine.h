// The expense conduit's engine: the record framework with the expense table
// and record, a 9000-byte record buffer, the ".EXA" archives, a conversion
// failure that always stops the mode, and the text export at every save.
#pragma once

#include "conduits/expense/expense_currencies.h"
#include "conduits/framework/conduit_engine.h"

class CExpenseAdaptor;

// The expense conduit's texts (conduits/expense/strings/expense.inc).
const OwnStringTable& ExpenseOwnTexts();

class CExpenseEngine : public CConduitEngine {
 public:
  CExpenseEngine(ConduitCallback callback, const ConduitRunInfo* info, HLANG languageLibrary);
  ~CExpenseEngine() override;

  int32_t CreateTable(std::unique_ptr<CBaseTable>& table) override;
  int32_t CreateRecord(std::unique_ptr<CBaseRecord>& record, CBaseTable& table,
                       int16_t recordFlag) override;
  void SetArchiveExtension() override;
  // The text export beside the file, then the file itself; the file's result.
  int32_t SaveDesktopFile(const std::string& path) override;
  void DescribeRecord(CBaseRecord& record, char* text) override;
  void GetLogConduitName(char* buffer, size_t size) override;
  // Every conversion error stops, a date before 1970 too.
  int32_t FilterConvertError(int32_t error, CBaseRecord& record) override;

  CExpenseAdaptor& Adaptor() { return *expenseAdaptor_; }
  // The custom currencies as this run left them in the handheld's block, or,
  // before the exchange, as the desktop file holds them.
  CustomCurrencies Currencies() const;

 private:
  CExpenseAdaptor* expenseAdaptor_;  // adaptor_, typed
};
