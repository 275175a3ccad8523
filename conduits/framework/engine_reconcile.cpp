// SyncRecord decides each handheld record against the desktop and leaves the
// outcome as desktop statuses; SendDesktopChanges then carries those statuses
// out on the handheld.
#include <memory>

#include "conduits/framework/conduit_engine.h"
#include "synclib/sync_api.h"

namespace {

// A handheld record write: a zeroed block for the open database with a buffer
// of its own, freed when the write is done.
struct RemoteWrite {
  HandheldRecordBlock block{};
  std::unique_ptr<uint8_t[]> storage;
};

// 0, or kPackRecordFailed; a text cut to fit is logged with the record.
int32_t PackForHandheld(CRecordAdaptor* adaptor, CConduitEngine& engine, CBaseRecord& record,
                        HandheldRecordBlock& block) {
  if (adaptor == nullptr) return kPackRecordFailed;
  const int32_t packed = adaptor->PackRecord(record, &block);
  const bool cut =
      adaptor->TakeTextCut();  // taken either way: it must not stick to the next record
  if (packed != 0) return kPackRecordFailed;
  if (cut) engine.LogTextCut(record);
  return 0;
}

// The rows that the desktop pass takes off the handheld before any write.
bool IsArchivedDeletedOrPending(const CBaseRecord& r) {
  return r.IsArchived() || r.IsDeleted() || r.IsPending();
}

}  // namespace

int32_t CConduitEngine::AddRecordToTable(CBaseRecord& record, CBaseTable& table) {
  std::unique_ptr<CBaseRecord> copy;
  if (CreateRecord(copy, table, 0) != 0 || !copy) return kAddToTableFailed;
  if (table.AppendDuplicateRecord(record, *copy, 1) != 0) return kAddToTableFailed;
  return 0;
}

// Sends record id 0 and, on success, copies the id that SyncWriteRec leaves in the block into the
// desktop row. SyncRecord later pairs the two sides by that id. On failure the row keeps its old
// id.
int32_t CConduitEngine::WriteNewRemoteRecord(CBaseRecord& record) {
  RemoteWrite write;
  write.block.handle = dbHandle_;
  write.block.recordId = 0;
  if (AllocRecordBuffer(&write.block, recordBufferSize_, write.storage) != 0)
    return kNoNewRecordBuffer;
  if (const int32_t packed = PackForHandheld(adaptor_.get(), *this, record, write.block);
      packed != 0)
    return packed;
  const int32_t result = SyncWriteRec(&write.block);
  if (result == 0) record.SetRecordId(write.block.recordId);
  return result;
}

// Unlike WriteNewRemoteRecord, this sends the row's own id, so the write goes to the existing
// handheld record and no id is read back.
int32_t CConduitEngine::WriteChangedRemoteRecord(CBaseRecord& record) {
  RemoteWrite write;
  write.block.handle = dbHandle_;
  uint32_t id = 0;
  record.GetRecordId(id);
  write.block.recordId = id;
  if (AllocRecordBuffer(&write.block, recordBufferSize_, write.storage) != 0)
    return kNoChangedRecordBuffer;
  if (const int32_t packed = PackForHandheld(adaptor_.get(), *this, record, write.block);
      packed != 0)
    return packed;
  return SyncWriteRec(&write.block);
}

// Makes two passes with one iterator sorted by status: removals, then a purge on the handheld,
// then added and modified rows. The second pass has no FindFirst of its own. It begins with the
// row still held in record where the first broke off, so both loops depend on the sort grouping
// the statuses in that order.
int32_t CConduitEngine::SendDesktopChanges(CBaseRecord& record) {
  int32_t failure = 0;
  if (mainTable_) {
    CBaseIterator rows(*mainTable_);
    if (mainTable_->GetRecordCount() > 0 && rows.SortByRecordStatus() != 0)
      return kStatusSortFailed;

    // Archived, deleted and pending rows: off the handheld, then off the desktop.
    int32_t at = rows.FindFirst(record, 0);
    for (; at == 0 && failure == 0; at = rows.FindNext(record, 0)) {
      if (!IsArchivedDeletedOrPending(record)) break;
      uint32_t id = 0;
      record.GetRecordId(id);
      const bool archived = record.IsArchived();
      if (archived && archiveTable_) AddCleanRecord(record, *archiveTable_);
      // A pending row only leaves the desktop; archived and deleted rows are also deleted on the
      // handheld, unless their id is 0 and names no record there.
      if ((archived || record.IsDeleted()) && id != 0) {
        HandheldRecordBlock block{};
        block.handle = dbHandle_;
        block.recordId = id;
        const int32_t deleted = SyncDeleteRec(&block);
        if (deleted != 0) {
          LogDeleteFailed(record);
          // Other delete errors are logged and the pass goes on; a communications error ends it
          // and skips the purge and the second pass.
          if (IsCommsError(deleted)) failure = deleted;
        }
      }
      // Rows are only marked while the iterator is walking the table; PurgeDesktopDeleted follows
      // once both passes are over.
      record.SetStatus(kStatusDeleted);
    }

    if (failure == 0) {
      const int32_t purged = SyncPurgeDeletedRecs(dbHandle_);
      if (purged != 0) {
        LogPurgeFailed();
        failure = purged;
      }
    }

    // Added and modified rows, from where the first pass stopped.
    for (; at == 0 && failure == 0; at = rows.FindNext(record, 0)) {
      int32_t status = kStatusNone;
      record.GetStatus(status);
      if (record.IsAdded()) {
        // Cleared before packing, because PackRecordState turns an added or modified status into
        // kRecordDirty and the handheld copy would then look changed. A failed write puts the old
        // status back.
        record.SetStatus(kStatusNone);
        const int32_t written = WriteNewRemoteRecord(record);
        if (written != 0) {
          record.SetStatus(status);
          LogCopyToHandheldFailed(record);
          failure = written;
        } else if (const int32_t row = rows.GetCurrentRowPosition(); row >= 0) {
          OnRecordSentToHandheld(record, row);
        }
      } else if (record.IsModified()) {
        record.SetStatus(kStatusNone);
        const int32_t written = WriteChangedRemoteRecord(record);
        if (written != 0) {
          record.SetStatus(status);
          LogModifyFailed(record);
          // A full handheld does not stop the modified rows, since a later one may need less room.
          // For added rows every write failure ends the pass.
          if (!IsHandheldFull(written)) failure = written;
        } else {
          OnRecordChanged(record, 1);
        }
      } else {
        break;
      }
    }
  }
  PurgeDesktopDeleted();
  return failure;
}

// Weighs the handheld record against its desktop row and backup copy, and writes nothing to the
// handheld itself. Archived records are settled first, then deleted ones, then live ones; the
// first two branches always return, so the code after them can take the record as live.
int32_t CConduitEngine::SyncRecord(CBaseRecord& handheld, CBaseRecord& desktop,
                                   CBaseRecord& backup) {
  if (!mainTable_ || !archiveTable_) return kDesktopTableFailed;
  CBaseIterator mainRows(*mainTable_);
  if (mainTable_->GetRecordCount() > 0) {
    if (const int32_t sorted = mainRows.SortByRecordId(); sorted != 0) return sorted;
  }
  if (backupTable_ && backupTable_->GetRecordCount() > 0) {
    if (const int32_t sorted = CBaseIterator(*backupTable_).SortByRecordId(); sorted != 0)
      return sorted;
  }

  uint32_t id = 0;
  handheld.GetRecordId(id);
  const bool haveDesktop = mainRows.FindByRecordId(id, desktop, 0) == 0;
  const bool haveBackup =
      backupTable_ && CBaseIterator(*backupTable_).FindByRecordId(id, backup, 0) == 0;
  // Without a backup copy the record counts as different, so a live, unflagged record that has a
  // desktop row is then treated as modified.
  const bool differsFromBackup = !haveBackup || !handheld.Equals(backup);
  CBaseRecord& H = handheld;
  CBaseRecord& D = desktop;

  // Taken as changed on the handheld although it does not say so.
  auto treatAsModified = [&] {
    H.SetStatus(kStatusModified);
    OnRecordChanged(H, 0);
  };
  // H becomes a new desktop row; the hooks hear of it.
  auto addToDesktop = [&] {
    const int32_t added = AddCleanRecord(H, *mainTable_);
    OnRecordChanged(H, 0);
    if (added == 0) OnDesktopRowAdded(H, mainTable_->GetRecordCount() - 1);
    return added;
  };
  // D's version goes to the handheld as a record of its own.
  auto keepDesktopAsNew = [&] {
    // Id 0 with the added status leads SendDesktopChanges to WriteNewRemoteRecord. If record 7 was
    // changed differently on both sides, D drops to id 0 and later gets a new id, while H keeps 7
    // in a desktop row of its own, so both versions survive.
    D.SetRecordId(0);
    D.SetStatus(kStatusAdded);
    D.SetArchiveBit(false);
  };

  if (H.IsArchived()) {
    if (!haveDesktop) return AddCleanRecord(H, *archiveTable_);
    if (!D.IsModified()) {
      const int32_t added = AddCleanRecord(H, *archiveTable_);
      D.SetStatus(kStatusPending);
      // Pending and without the archive bit, the row is dropped by SendDesktopChanges with no
      // second archive copy and no SyncDeleteRec.
      D.SetArchiveBit(false);
      return added;
    }
    if (H.IsNone() && runInfo_.syncType == SYNC_SLOW && differsFromBackup) treatAsModified();
    // A desktop edit beats the archiving of an unchanged record: D stays modified and
    // SendDesktopChanges writes it back under the same id.
    if (!H.IsModified()) {
      LogChangedAndDeleted(D);
      OnRecordChanged(D, 1);
      return 0;
    }
    if (H.Equals(D)) {
      const int32_t added = AddCleanRecord(H, *archiveTable_);
      D.SetStatus(kStatusPending);
      D.SetArchiveBit(false);
      return added;
    }
    keepDesktopAsNew();
    // As a modified row without the archive bit, H is written back to the handheld under its old
    // id as a live record, while D goes out as a new one.
    H.SetStatus(kStatusModified);
    H.SetArchiveBit(false);
    const int32_t added = AddRecordToTable(H, *mainTable_);
    if (added != 0) LogCopyToDesktopFailed(H);
    LogBothChangedArchive(H);
    OnRecordChanged(H, 0);
    return added;
  }

  if (H.IsDeleted()) {
    if (!haveDesktop) return 0;
    // Tested before IsModified, so a desktop row that is both archived and modified is archived
    // instead of being sent back.
    if (D.IsArchived()) {
      const int32_t added = AddCleanRecord(D, *archiveTable_);
      D.SetStatus(kStatusPending);
      return added;
    }
    if (D.IsModified()) {
      LogChangedAndDeleted(D);
      OnRecordChanged(D, 1);
      return 0;
    }
    D.SetStatus(kStatusPending);
    return 0;
  }

  if (!haveDesktop) return addToDesktop();
  if (H.IsNone() && differsFromBackup) treatAsModified();

  if (H.IsModified()) {
    OnRecordChanged(H, 0);
    if (!D.IsModified()) {
      if (D.IsDeleted() || D.IsArchived()) {
        LogChangedAndDeleted(H);
        OnRecordChanged(H, 0);
      }
      // Cleared first so that CopyFrom cannot bring a modified status into the desktop row.
      H.SetStatus(kStatusNone);
      if (const int32_t copied = D.CopyFrom(H); copied != 0) return copied;
      if (const int32_t row = mainRows.GetCurrentRowPosition(); row >= 0)
        OnDesktopRowModified(D, row);
      return 0;
    }
    if (H.Equals(D)) {
      if (D.IsArchived()) {
        const int32_t added = AddCleanRecord(D, *archiveTable_);
        // Deleted and not pending, because the handheld still holds the record live and
        // SendDesktopChanges has to delete it there.
        D.SetStatus(kStatusDeleted);
        return added;
      }
      if (D.IsDeleted()) return 0;
      D.SetStatus(kStatusNone);
      OnRecordChanged(D, 1);
      return 0;
    }
    keepDesktopAsNew();
    const int32_t added = addToDesktop();
    LogBothChanged(H);
    return added;
  }

  if (D.IsArchived()) {
    const int32_t added = AddCleanRecord(D, *archiveTable_);
    D.SetStatus(kStatusDeleted);
    return added;
  }
  // The handheld still has the record, so the pending removal is cancelled. A modified or deleted
  // D keeps its status for SendDesktopChanges to act on.
  if (D.IsPending()) D.SetStatus(kStatusNone);
  return 0;
}
