// The to-do conduit's adaptor: handheld to-do records to and from the desktop
// to-do table's records.
#pragma once

#include "conduits/framework/record_adaptor.h"

class CToDoAdaptor : public CRecordAdaptor {
 public:
  // kPackRecordFailed for a record that is not a bound to-do record, a date
  // the handheld cannot hold or no room.
  int32_t PackRecord(CBaseRecord& record, HandheldRecordBlock* block) override;
  // 0; kDateTranslated (stored as 1970); kUnpackRecordFailed for a body that
  // does not read; a record-table code when storing a field failed.
  int32_t UnpackRecord(CBaseRecord& record, HandheldRecordBlock* block) override;
  int32_t ReadCategories(InfoBlockBuffer* block, CCategoryMgr* categories) override;
  int32_t WriteCategories(InfoBlockBuffer* block, CCategoryMgr* categories) override;
};
