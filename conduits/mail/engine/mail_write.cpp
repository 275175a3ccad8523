/*
 * Packs one message into a fresh record buffer, checks its size against a byte budget that lasts
 * across calls, and writes it to the handheld; the message keeps its new id and marks only if the
 * write succeeds.
 */
#include <cstring>
#include <new>

#include "conduits/mail/codec/mail_codec.h"
#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/engine/record_block.h"
#include "conduits/mail/store/message.h"
#include "synclib/sync_api.h"

int32_t CMailConduit::WriteMailRecord(CMessage& message) {
  const bool newRecord = message.recordId == 0;
  int32_t result = 0;
  HandheldRecordBlock block;
  std::unique_ptr<uint8_t[]> buffer = NewMailRecordBlock(dbHandle_, block);
  if (!buffer) {
    result = kMailNoWriteBuffer;
  } else {
    block.recordId = message.recordId;
    const int32_t readOnHandheld = message.readOnHandheld;
    // Set before packing, so that the record is built with the desktop's read mark.
    message.readOnHandheld = message.readOnDesktop;
    const int32_t packed = codec_->PackMailRecord(*filter_, message, block);
    if (packed < 0) {
      result = kMailPackFailed;
    } else if (block.dataSize > RecordByteBudget()) {
      // If a 5000-byte record was refused for space, 6000 bytes stop here unsent, while 3000 are
      // written and leave 2000.
      result = kMailOverBudget;
    } else {
      result = SyncWriteRec(&block);
      if (result == 0) {
        message.onHandheld = 1;
        // A message that came with id 0 counts as an existing record from now on.
        message.recordId = block.recordId;
        if (packed == 1) LogMessageNotice(mail_text::kListOmitted, message);
        SetRecordByteBudget(RecordByteBudget() - block.dataSize);
      } else if (result == SR_REMOTE_MEMORY || result == SR_NO_SPACE) {
        // Larger records are not tried again while the plug-in is loaded.
        SetRecordByteBudget(block.dataSize);
      }
    }
    // The handheld still holds the old read mark: the next sync rewrites it.
    if (result != 0) message.readOnHandheld = readOnHandheld;
  }
  if (result != 0) LogWriteFailure(message, newRecord);
  return result;
}
