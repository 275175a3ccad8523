// The expense conduit's adaptor: handheld expense records to and from the
// desktop expense table's records, and the custom currencies between the
// handheld's application block and the table's free text.
#pragma once

#include <optional>

#include "conduits/expense/expense_currencies.h"
#include "conduits/framework/record_adaptor.h"

class CExpenseAdaptor : public CRecordAdaptor {
 public:
  // kPackRecordFailed for a record that is not a bound expense record, a date
  // the handheld cannot hold or no room.
  int32_t PackRecord(CBaseRecord& record, HandheldRecordBlock* block) override;
  // 0; kDateTranslated (stored as 1970); kUnpackRecordFailed for a body that
  // does not read; a record-table code when storing a field failed.
  int32_t UnpackRecord(CBaseRecord& record, HandheldRecordBlock* block) override;
  int32_t ReadCategories(InfoBlockBuffer* block, CCategoryMgr* categories) override;
  int32_t WriteCategories(InfoBlockBuffer* block, CCategoryMgr* categories) override;
  // The desktop's currencies go into the block on a handheld's first sync and
  // when the desktop overwrites the handheld; in every other run the
  // handheld's replace the desktop's. Nothing without a block that holds all
  // four entries or without a table.
  void ExchangeAppInfoExtras(InfoBlockBuffer* block, CBaseTable* mainTable, SyncType syncType,
                             FirstSyncKind firstSync) override;

  // The currencies the handheld's block holds after this run's exchange; none
  // before it.
  const std::optional<CustomCurrencies>& ExchangedCurrencies() const { return exchanged_; }

 private:
  std::optional<CustomCurrencies> exchanged_;
};
