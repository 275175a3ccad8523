/*
 * Carries the records between the two sides in four ways: a full copy in either direction, a fast
 * sync of changed records and a slow sync of all of them. The modes that read the handheld open a
 * RecordPass, and ReadHandheldRecords unpacks one record after another into its single scratch row
 * before calling the mode's action. Both syncs hand that row to SyncRecord and send the desktop's
 * changes only when the whole pass succeeded. The copy to the handheld needs no pass and walks the
 * main table. An error ends the mode before its closing purge or send.
 */
#include <cstring>

#include "conduits/framework/conduit_engine.h"
#include "synclib/sync_api.h"

namespace {

// A handheld database holds at most this many records: reads by index stop
// there even if the handheld keeps answering.
constexpr uint32_t kMaxRecordIndex = 0xFFFF;

}  // namespace

// block.buffer points into storage, so the two have to live equally long. The modes keep the pass
// in an inner scope, which frees its records and buffer before the closing step.
struct CConduitEngine::RecordPass {
  HandheldRecordBlock block{};
  std::unique_ptr<uint8_t[]> storage;
  // Kept beside the block because bufferSize is set from it again before each read.
  uint16_t size = 0;
  std::unique_ptr<CBaseRecord> handheld;  // on the scratch table's one row
  std::unique_ptr<CBaseRecord> desktop;   // unbound; SyncRecord finds its row
  std::unique_ptr<CBaseRecord> backup;    // likewise
};

// Without withDesktop, the desktop and backup records stay null and no backup table is needed.
int32_t CConduitEngine::OpenRecordPass(RecordPass& pass, bool withDesktop) {
  std::memset(&pass.block, 0, sizeof pass.block);
  pass.block.handle = dbHandle_;
  if (!scratchTable_) return kNoScratchTable;
  if (!mainTable_ || !archiveTable_ || (withDesktop && !backupTable_)) return kDesktopTableFailed;
  // A factory that answers 0 but makes no record must not pass for success, so that case gets an
  // error code of its own.
  if (const int32_t r = CreateRecord(pass.handheld, *scratchTable_, 0); r != 0 || !pass.handheld) {
    return r != 0 ? r : kNoScratchTable;
  }
  // This gives the scratch record its row; each unpack then writes over that same row.
  if (scratchTable_->AppendBlankRecord(*pass.handheld) != 0) return kNoScratchTable;
  if (AllocRecordBuffer(&pass.block, recordBufferSize_, pass.storage) != 0) {
    return kNoConversionBuffer;
  }
  pass.size = recordBufferSize_;
  if (!withDesktop) return 0;
  if (const int32_t r = CreateRecord(pass.desktop, *mainTable_, 0); r != 0 || !pass.desktop) {
    return r != 0 ? r : kDesktopTableFailed;
  }
  if (const int32_t r = CreateRecord(pass.backup, *backupTable_, 0); r != 0 || !pass.backup) {
    return r != 0 ? r : kDesktopTableFailed;
  }
  return 0;
}

int32_t CConduitEngine::ReadHandheldRecords(RecordPass& pass, bool byIndex,
                                            const std::function<int32_t()>& act) {
  HandheldRecordBlock& block = pass.block;
  int32_t read = 0;
  // By index, 0 to 0xFFFF are tried, so the cast to uint16_t loses nothing, and the wider counter
  // can pass 0xFFFF to end the loop. When reading changed records, the index sets no limit and
  // only a nonzero read, or a failed unpack or action, ends it.
  for (uint32_t index = 0; index <= kMaxRecordIndex || !byIndex; ++index) {
    // The same room for every read, with nothing of the last record in it.
    std::memset(pass.storage.get(), 0, pass.size);
    block.buffer = pass.storage.get();
    block.bufferSize = pass.size;
    if (byIndex) {
      block.index = static_cast<uint16_t>(index);
      read = SyncReadRecordByIndex(&block);
    } else {
      read = SyncReadNextModifiedRec(&block);
    }
    if (read != 0) break;
    if (const int32_t r = UnpackHandheldRecord(*pass.handheld, block); r != 0) return r;
    if (const int32_t r = act(); r != 0) return r;
  }
  // read is still 0 when every index was answered; SR_NOT_FOUND is the normal end of the records.
  if (read == 0 || read == SR_NOT_FOUND) return 0;
  LogReadFailed();
  // Set for failed reads only: errors from the unpack or from act have returned above without it.
  readFailed_ = true;
  return read;
}

int32_t CConduitEngine::UnpackHandheldRecord(CBaseRecord& record, HandheldRecordBlock& block) {
  if (!adaptor_) return kUnpackRecordFailed;
  const int32_t converted = adaptor_->UnpackRecord(record, &block);
  // Asked before the error is looked at, so a cut is logged even for a record that then stops the
  // run.
  if (adaptor_->TakeTextCut()) LogTextCut(record);
  // A conversion error is not fatal by itself: when the filter answers 0, the record goes on as
  // the adaptor left it.
  if (converted != 0 && FilterConvertError(converted, record) != 0) return kUnpackRecordFailed;
  return 0;
}

int32_t CConduitEngine::AddCleanRecord(CBaseRecord& record, CBaseTable& table) {
  // These two calls change the caller's record itself, not a copy, so a caller that needs another
  // status must set it afterwards.
  record.SetStatus(kStatusNone);
  record.SetArchiveBit(false);
  if (AddRecordToTable(record, table) != 0) {
    LogCopyToDesktopFailed(record);
    return kAddToTableFailed;
  }
  return 0;
}

int32_t CConduitEngine::CopyHandheldToDesktop() {
  int32_t result = 0;
  {
    RecordPass pass;
    if (const int32_t r = OpenRecordPass(pass, false); r != 0) return r;
    CBaseRecord& handheld = *pass.handheld;
    result = ReadHandheldRecords(pass, true, [&]() -> int32_t {
      // Archived is tested before deleted, so a record that carries both marks still reaches the
      // archive table.
      if (handheld.IsArchived()) return AddCleanRecord(handheld, *archiveTable_);
      if (handheld.IsDeleted()) return 0;
      OnRecordChanged(handheld, 0);
      return AddCleanRecord(handheld, *mainTable_);
    });
  }
  // Skipped after any error, so the handheld keeps its deleted and archived records for another
  // run. A failed purge is only logged; the copy still counts as done.
  if (result == 0 && SyncPurgeDeletedRecs(dbHandle_) != 0) LogPurgeFailed();
  return result;
}

int32_t CConduitEngine::CopyDesktopToHandheld() {
  if (!mainTable_ || !archiveTable_) return kDesktopTableFailed;
  std::unique_ptr<CBaseRecord> record;
  if (const int32_t r = CreateRecord(record, *mainTable_, 0); r != 0 || !record) {
    return r != 0 ? r : kDesktopTableFailed;
  }
  // This empties the handheld before the first write, so the tables and the record are checked
  // above, while a failure still leaves the handheld as it was.
  if (SyncPurgeAllRecs(dbHandle_) != 0) return kPurgeAllFailed;

  int32_t result = 0;
  CBaseIterator rows(*mainTable_);
  for (int32_t r = rows.FindFirst(*record, 0); r == 0 && result == 0;
       r = rows.FindNext(*record, 0)) {
    if (record->IsArchived()) {
      result = AddCleanRecord(*record, *archiveTable_);
      // AddCleanRecord has just set this row's status to none. Deleted makes the purge below take
      // it out of the main table, so that it stays in the archive only.
      record->SetStatus(kStatusDeleted);
    } else if (!record->IsDeleted()) {
      // The hook has to run before the next line clears the status that tells a changed row from
      // an unchanged one.
      if (!record->IsNone()) OnRecordChanged(*record, 1);
      record->SetStatus(kStatusNone);
      result = WriteNewRemoteRecord(*record);
      if (result != 0) LogCopyToHandheldFailed(*record);
    }
  }
  // Reached only when each row was handled; after an error the archived rows are still in the main
  // table.
  if (result == 0) result = mainTable_->PurgeDeletedRecords();
  return result;
}

int32_t CConduitEngine::FastSync() {
  int32_t result = 0;
  {
    RecordPass pass;
    if (const int32_t r = OpenRecordPass(pass, true); r != 0) return r;
    result = ReadHandheldRecords(
        pass, false, [&] { return SyncRecord(*pass.handheld, *pass.desktop, *pass.backup); });
  }
  // Leaving here keeps SendDesktopChanges from working on a handheld that was only partly read.
  if (result != 0) return result;
  std::unique_ptr<CBaseRecord> record;
  if (const int32_t r = CreateRecord(record, *mainTable_, 0); r != 0 || !record) {
    return r != 0 ? r : kDesktopTableFailed;
  }
  return SendDesktopChanges(*record);
}

int32_t CConduitEngine::SlowSync() {
  // The desktop file as the last sync left it; none leaves the table empty.
  if (backupTable_) backupTable_->OpenFrom(BackupPath(), 0);

  int32_t result = 0;
  {
    RecordPass pass;
    if (const int32_t r = OpenRecordPass(pass, true); r != 0) return r;
    // An unchanged row that the handheld does not report is gone from it.
    std::unique_ptr<CBaseRecord> row;
    if (const int32_t r = CreateRecord(row, *mainTable_, 0); r != 0 || !row) {
      return r != 0 ? r : kDesktopTableFailed;
    }
    CBaseIterator rows(*mainTable_);
    for (int32_t r = rows.FindFirst(*row, 1); r == 0; r = rows.FindNext(*row, 1)) {
      // Must be done before the reads, since SyncRecord works on these same rows. Rows that are
      // new, changed or deleted keep their status; only unchanged ones become pending.
      if (row->IsNone()) row->SetStatus(kStatusPending);
    }
    result = ReadHandheldRecords(
        pass, true, [&] { return SyncRecord(*pass.handheld, *pass.desktop, *pass.backup); });
  }
  if (result != 0) return result;
  std::unique_ptr<CBaseRecord> record;
  if (const int32_t r = CreateRecord(record, *mainTable_, 0); r != 0 || !record) {
    return r != 0 ? r : kDesktopTableFailed;
  }
  return SendDesktopChanges(*record);
}
