/*
 * Carries the handheld's changes into the message store and the desktop mail system.
 * ReconcileHandheld first walks the modified records, handing deletions to ApplyHandheldDeletion
 * and kept or outbox mail to ApplyHandheldChange, then checks the remaining record ids against the
 * store. Both passes reuse one record block and its buffer. MakeCurrent has to run before
 * MarkMailRead or DeleteMail, which act on the current desktop message. The first error ends the
 * work and skips the closing purges.
 */
#include <cstring>
#include <new>

#include "conduits/mail/codec/mail_codec.h"
#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/engine/record_block.h"
#include "conduits/mail/store/message.h"
#include "conduits/mail/store/message_mgr.h"
#include "synclib/sync_api.h"

namespace {

bool IsKeptCategory(int32_t category) {
  return category == kMailOutbox || category == kMailKept || category == kMailKept2;
}

}  // namespace

int32_t CMailConduit::ReconcileHandheld() {
  std::vector<uint32_t> ids;
  bool countFailed = false;
  int32_t result = ReadHandheldIds(ids, countFailed);
  if (result != 0) {
    // SR_NOT_FOUND from the count is returned without a log line, and so is a failure to read the
    // id list.
    if (countFailed && result != SR_NOT_FOUND) LogReadFailure();
    return result;
  }
  // Runs parallel to ids: the first pass sets seen[i] for records it matched, and the second pass
  // skips those.
  std::vector<bool> seen(ids.size(), false);

  HandheldRecordBlock block;
  std::unique_ptr<uint8_t[]> buffer = NewMailRecordBlock(dbHandle_, block);
  if (!buffer) return kMailNoRecordBuffer;

  // The records changed on the handheld.
  int32_t readResult = SyncResetRecordIndex(dbHandle_);
  while (result == 0 && readResult == 0) {
    readResult = SyncReadNextModifiedRec(&block);
    if (readResult != 0) break;
    auto handheld = std::make_unique<CMessage>();
    currentMessage_ = handheld.get();
    if (codec_->UnpackMailRecord(*filter_, *handheld, block) != 0) {
      currentMessage_ = nullptr;
      result = kMailUnpackFailed;
      break;
    }
    handheld->onHandheld = 1;
    const bool deleted = handheld->recordState == kMessageDeleted;

    CMessage* stored = nullptr;
    if (store_->FindByRecordId(handheld->recordId, &stored) < 0) {
      // A record id the store does not know may still belong to a stored message, so the content
      // is compared next.
      stored = store_->FindByContent(*handheld);
    }
    int32_t marked = 0;
    if (stored != nullptr) {
      // After a match by content the stored id is stale; without this the second pass would not
      // find the record by its id.
      stored->recordId = block.recordId;
      stored->onHandheld = 1;
      // The handheld can set this mark here but not clear it.
      if (handheld->readOnHandheld != 0) stored->readOnHandheld = 1;
      // Deleting a message or moving it to kMailKept counts as having read it. Once this succeeds,
      // readOnDesktop keeps the Apply methods from marking it again; after a failure they retry.
      if (stored->dropMark == 0 && stored->readOnDesktop == 0 &&
          (handheld->readOnHandheld != 0 || deleted || handheld->category == kMailDeleted ||
           handheld->category == kMailKept)) {
        MakeCurrent(*stored);
        marked = MarkMailRead();
        if (marked == 0) {
          stored->readOnDesktop = 1;
          handheld->readOnDesktop = 1;
        }
      }
      if (stored->dropMark == 0) {
        for (size_t i = 0; i < ids.size(); ++i) {
          if (ids[i] == stored->recordId) {
            seen[i] = true;
            break;
          }
        }
      }
    }

    // Deletion is tested first, so a deleted record in category 3 goes to ApplyHandheldDeletion
    // and not to ApplyHandheldChange.
    if (deleted || handheld->category == kMailDeleted) {
      result = ApplyHandheldDeletion(std::move(handheld));
    } else if (IsKeptCategory(handheld->category)) {
      result = ApplyHandheldChange(std::move(handheld));
    } else {
      result = marked;
    }
    // The message may already be destroyed or owned by the store, so the unowned pointer must not
    // outlive this step.
    currentMessage_ = nullptr;
    // Clears the old record's bytes so that a shorter one read next is not followed by leftovers.
    std::memset(buffer.get(), 0, block.bufferSize);
  }
  // SR_NOT_FOUND is the normal end of the modified records; any other code replaces the result.
  if (readResult != 0 && readResult != SR_NOT_FOUND) {
    LogReadFailure();
    result = readResult;
  }

  // Records the store does not know by id.
  for (size_t i = 0; result == 0 && i < ids.size(); ++i) {
    if (seen[i]) continue;
    CMessage* known = nullptr;
    if (store_->FindByRecordId(ids[i], &known) >= 0) continue;
    std::memset(buffer.get(), 0, block.bufferSize);
    block.recordId = ids[i];
    // The block still carries the previous record's values.
    block.attributes = 0;
    block.category = 0;
    result = SyncReadRecordById(&block);
    if (result != 0) break;
    auto handheld = std::make_unique<CMessage>();
    currentMessage_ = handheld.get();
    const bool unpacked = codec_->UnpackMailRecord(*filter_, *handheld, block) == 0;
    // Unlike in the first pass, a record that cannot be unpacked does not end the run; it counts
    // as unmatched.
    CMessage* stored = unpacked ? store_->FindByContent(*handheld) : nullptr;
    if (stored != nullptr) {
      stored->recordId = ids[i];
      stored->onHandheld = 1;
    } else if (unpacked && handheld->recordState != kMessageDeleted &&
               IsKeptCategory(handheld->category)) {
      handheld->onHandheld = 1;
      store_->Append(std::move(handheld));
    }
    currentMessage_ = nullptr;
    // Taken from the block because handheld is null once the store has taken the message.
    const uint16_t category = block.category & 0xFF;
    if (stored == nullptr && (category == kMailInbox || category == kMailDeleted)) {
      // An inbox or deleted record that the store does not know leaves the
      // handheld.
      HandheldRecordBlock del = block;
      del.recordId = ids[i];
      result = SyncDeleteRec(&del);
    }
  }
  buffer.reset();

  // Purging only after full success leaves deleted records on the handheld for the next sync to
  // see.
  if (result == 0) {
    if (const int32_t purged = SyncPurgeDeletedRecs(dbHandle_); purged != 0) {
      LogPurgeFailure();
      return purged;
    }
    if (const int32_t purged = SyncPurgeAllRecsInCategory(dbHandle_, kMailDeleted); purged != 0) {
      LogPurgeFailure();
      result = purged;
    }
  }
  return result;
}

int32_t CMailConduit::ApplyHandheldDeletion(std::unique_ptr<CMessage> handheld) {
  CMessage* stored = nullptr;
  // An unknown message, or one already marked as dropped, needs no desktop call.
  if (store_->FindByRecordId(handheld->recordId, &stored) < 0 || stored->dropMark != 0) return 0;
  stored->dropMark = 1;
  MakeCurrent(*stored);
  int32_t result = 0;
  if (stored->readOnDesktop == 0) {
    result = MarkMailRead();
    if (result == 0) {
      stored->readOnDesktop = 1;
      handheld->readOnDesktop = 1;
    }
  }
  // It came from the desktop inbox: it leaves it there too. When that fails
  // the store keeps it, and the deletion is tried again at the next sync (the
  // failed run leaves the handheld's record and its flags as they are).
  if (stored->category == kMailInbox) {
    // This overwrites the result of MarkMailRead: for inbox mail, a failed mark followed by a
    // successful delete returns 0.
    result = DeleteMail();
    if (result != 0) stored->dropMark = 0;
  }
  return result;
}

int32_t CMailConduit::ApplyHandheldChange(std::unique_ptr<CMessage> handheld) {
  CMessage* stored = nullptr;
  const int32_t index = store_->FindByRecordId(handheld->recordId, &stored);
  if (index < 0) {
    handheld->readOnDesktop = 1;
    store_->Append(std::move(handheld));
    return 0;
  }
  MakeCurrent(*stored);
  int32_t result = 0;
  // A dropped message is not marked on the desktop again; the new copy simply counts as read
  // there.
  if (stored->dropMark != 0 || stored->readOnDesktop != 0) {
    handheld->readOnDesktop = 1;
  } else {
    result = MarkMailRead();
    if (result == 0) {
      stored->readOnDesktop = 1;
      handheld->readOnDesktop = 1;
    }
  }
  // Moved out of the inbox on the handheld: it leaves the desktop inbox.
  if (stored->category == kMailInbox && stored->dropMark == 0 && DeleteMail() != 0) {
    return result;
  }
  // The store takes over the handheld's version at the same index; stored must not be used after
  // this.
  store_->Replace(index, std::move(handheld));
  return result;
}
