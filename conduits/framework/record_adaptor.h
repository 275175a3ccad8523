// The base of every record conduit's adaptor: the engine hands it handheld
// records and application-information blocks and never looks inside them.
// The conversions that bind to desktop records and category managers are the
// derived adaptors'; the base carries the text conversion buffer and the
// shared codecs (line_ends.h, packed_date.h, category_block.h, record_state.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "conduits/framework/line_ends.h"
#include "manager/conduit/conduit_api.h"
#include "synclib/sync_records.h"

class CBaseRecord;   // the record-tables library
class CBaseTable;    // likewise
class CCategoryMgr;  // likewise

class CRecordAdaptor {
 public:
  static constexpr size_t kConversionBufferSize = 8192;

  CRecordAdaptor();
  virtual ~CRecordAdaptor();
  CRecordAdaptor(const CRecordAdaptor&) = delete;
  CRecordAdaptor& operator=(const CRecordAdaptor&) = delete;

  // The base converts nothing: -1.
  virtual int32_t PackRecord(CBaseRecord& record, HandheldRecordBlock* block);
  virtual int32_t UnpackRecord(CBaseRecord& record, HandheldRecordBlock* block);
  virtual int32_t ReadCategories(InfoBlockBuffer* block, CCategoryMgr* categories);
  virtual int32_t WriteCategories(InfoBlockBuffer* block, CCategoryMgr* categories);
  virtual void ExchangeAppInfoExtras(InfoBlockBuffer* block, CBaseTable* mainTable,
                                     SyncType syncType, FirstSyncKind firstSync);
  // Reverses each delivered id in place; 0.
  virtual int32_t SwapLongs(RecordIdListBlock* block);

  // Desktop text into a record body of `room` bytes, carriage returns dropped.
  static TextOutcome PackText(uint8_t* dest, size_t room, std::string_view text);
  // Handheld text into the conversion buffer, line feeds as carriage return and
  // line feed: 0, or kNoConversionBuffer. *cut tells whether it was cut.
  int32_t UnpackText(std::string_view text, bool* cut);
  // The last UnpackText result, NUL-terminated; null without a buffer.
  const char* ConversionBuffer() const { return conversion_.get(); }

  static uint16_t Swap16(uint16_t value);
  static uint32_t Swap32(uint32_t value);

  // True once after a pack or unpack cut a text to fit, so that the engine
  // can say so in the log.
  bool TakeTextCut() { return std::exchange(textCut_, false); }

 protected:
  void NoteTextCut() { textCut_ = true; }
  // What both record conduits' ReadCategories and WriteCategories do: the
  // block's used slots into the manager (4110 without a buffer or a whole
  // category part), and the manager's categories over the category part with
  // the mask 0 (4109 without a buffer).
  static int32_t ReadCategoryList(const InfoBlockBuffer* block, CCategoryMgr* categories);
  static int32_t WriteCategoryList(InfoBlockBuffer* block, CCategoryMgr* categories);

 private:
  std::unique_ptr<char[]> conversion_;  // null when its allocation failed
  bool textCut_ = false;
};
