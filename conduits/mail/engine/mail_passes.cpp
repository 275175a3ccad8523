#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "conduits/mail/codec/filter.h"
#include "conduits/mail/codec/passes_filter.h"
#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/engine/record_block.h"
#include "conduits/mail/store/message.h"
#include "conduits/mail/store/message_mgr.h"
#include "synclib/sync_api.h"

namespace {

void Yield() {
  SyncYieldCycles(100);
}

// Every stored message in index order, up to the first missing index.
template <class Visit>
void ForEachInIndexOrder(CMessageMgr& store, Visit&& visit) {
  for (int32_t i = 0; CMessage* message = store.Lookup(i); ++i) visit(*message);
}

}  // namespace

int32_t CMailConduit::PassesMailFilter(const CMessage& message) const {
  return filter_ ? ::PassesMailFilter(*filter_, message) : 1;
}

int32_t CMailConduit::SynchronizeMail() {
  if (filter_->mode == kFilterSendOnly) return 0;
  for (int32_t (CMailConduit::*pass)() :
       {&CMailConduit::RefreshOnHandheld, &CMailConduit::FetchDesktopInbox,
        &CMailConduit::ReconcileHandheld, &CMailConduit::RemoveDesktopDeleted,
        &CMailConduit::PushReadFlags, &CMailConduit::SendDesktopMail}) {
    if (const int32_t r = (this->*pass)(); r != 0) return r;
  }
  // A failed reset leaves the handheld's changes to be read again next time;
  // only a lost link fails the run.
  const int32_t reset = SyncResetSyncFlags(dbHandle_);
  return IsFatalSyncError(reset) ? reset : 0;
}

int32_t CMailConduit::OverwriteHandheldMail() {
  if (filter_->mode == kFilterSendOnly) return 0;
  int32_t purged = 0;
  for (uint16_t category : {kMailInbox, kMailDeleted, kMailKept, kMailKept2}) {
    purged = SyncPurgeAllRecsInCategory(dbHandle_, category);
    if (IsFatalSyncError(purged)) return purged;
  }
  if (purged != 0) return purged;
  for (int32_t (CMailConduit::*pass)() :
       {&CMailConduit::FetchDesktopInbox, &CMailConduit::RefreshOnHandheld,
        &CMailConduit::SendDesktopMail}) {
    if (const int32_t r = (this->*pass)(); r != 0) return r;
  }
  return 0;
}

int32_t CMailConduit::ReadHandheldIds(std::vector<uint32_t>& ids, bool& countFailed) {
  ids.clear();
  countFailed = false;
  uint16_t count = 0;
  if (const int32_t r = SyncGetDBRecordCount(dbHandle_, &count); r != 0) {
    countFailed = true;
    return r;
  }
  if (count == 0) return 0;
  std::vector<uint32_t> raw(count);
  RecordIdListBlock list;
  std::memset(&list, 0, sizeof list);
  list.handle = dbHandle_;
  list.firstIndex = 0;
  list.idsWanted = count;
  list.ids = raw.data();
  if (const int32_t r = SyncReadPositionXMap(&list); r != 0) return r;
  const size_t delivered = std::min<size_t>(list.nextIndex, count);
  ids.reserve(delivered);
  for (size_t i = 0; i < delivered; ++i) ids.push_back(SyncHHToHostDWord(raw[i]));
  return 0;
}

int32_t CMailConduit::RefreshOnHandheld() {
  std::vector<uint32_t> ids;
  bool countFailed = false;
  const int32_t result = ReadHandheldIds(ids, countFailed);
  // Without the handheld's ids nothing is known: clearing every mark would
  // make the store forget what the handheld holds, and the next sync could
  // neither remove those records nor rewrite their read marks.
  if (result != 0) return result;
  ForEachInIndexOrder(*store_, [&](CMessage& message) {
    if (message.onHandheld == 0) return;
    message.onHandheld = std::find(ids.begin(), ids.end(), message.recordId) != ids.end() ? 1 : 0;
  });
  return result;
}

int32_t CMailConduit::FetchDesktopInbox() {
  // The inbox messages are taken as gone until the inbox shows them again.
  std::vector<std::pair<CMessage*, int32_t>> marks;
  ForEachInIndexOrder(*store_, [&](CMessage& message) {
    if (message.category == kMailInbox || message.category == kMailDeleted) {
      marks.emplace_back(&message, message.dropMark);
      message.dropMark = 1;
    }
    if (HasStableMailIds() == 0) {
      message.desktopId.clear();
      message.desktopReference = {0, 0};
    }
  });
  std::set<const CMessage*> seen;
  // A pass that did not see the whole inbox cannot tell what is gone: the
  // marks of the messages it did not see go back to what they were, so that
  // the store does not forget them and the handheld keeps them.
  auto restoreUnseen = [&] {
    for (auto& [message, drop] : marks) {
      if (seen.count(message) == 0) message->dropMark = drop;
    }
  };
  bool unread = false;

  ClearCurrentDesktopMessage();
  Yield();
  for (;;) {
    if (const int32_t r = FindNextMail(); r != 0) {
      restoreUnseen();
      return r;
    }
    if (currentId_.empty() && currentRef_.IsZero()) break;
    Yield();
    const int32_t read = ReadMail();
    Yield();
    std::unique_ptr<CMessage> message = TakeReadMessage();
    currentMessage_ = nullptr;
    if (read != 0 || !message) {
      // Still in the inbox, though it could not be read.
      CMessage* stored = HasStableMailIds() != 0 ? store_->FindByDesktopId(currentId_) : nullptr;
      if (stored != nullptr) {
        stored->dropMark = 0;
        seen.insert(stored);
      } else {
        unread = true;
      }
      continue;
    }
    CMessage* stored = HasStableMailIds() != 0 ? store_->FindByDesktopId(currentId_)
                                               : store_->FindByDateAndSubject(*message);
    if (stored != nullptr) {
      stored->desktopId = currentId_;
      stored->desktopReference = {currentRef_.first, currentRef_.second};
      stored->dropMark = 0;
      stored->readOnDesktop = message->readOnDesktop;
      seen.insert(stored);
    } else {
      store_->Append(std::move(message));
    }
    Yield();
  }
  if (unread) restoreUnseen();
  return 0;
}

int32_t CMailConduit::RemoveDesktopDeleted() {
  HandheldRecordBlock block;
  std::unique_ptr<uint8_t[]> buffer = NewMailRecordBlock(dbHandle_, block);
  if (!buffer) return kMailNoRecordBuffer;

  const bool unreadOnly = filter_->mode == kFilterUnreadOnly;
  int32_t lost = 0;
  ForEachInIndexOrder(*store_, [&](CMessage& message) {
    if (lost != 0 || message.onHandheld == 0) return;
    const bool gone = message.dropMark != 0;
    const bool readInbox = unreadOnly && message.category == kMailInbox &&
                           (message.readOnDesktop != 0 || message.readOnHandheld != 0);
    if (!gone && !readInbox) return;
    block.recordId = message.recordId;
    const int32_t r = SyncDeleteRec(&block);
    if (IsFatalSyncError(r)) {
      lost = r;
      return;
    }
    message.dropMark = 1;
  });
  if (lost != 0) return lost;

  const int32_t purged = SyncPurgeDeletedRecs(dbHandle_);
  if (purged != 0) LogPurgeFailure();
  return purged;
}

int32_t CMailConduit::PushReadFlags() {
  int32_t lost = 0;
  ForEachInIndexOrder(*store_, [&](CMessage& message) {
    if (lost != 0 || message.onHandheld != 1 || message.dropMark != 0 ||
        message.readOnDesktop == message.readOnHandheld) {
      return;
    }
    // The write copies the desktop read mark to the handheld's, and keeps the
    // old one when it fails: the next sync tries again.
    if (const int32_t r = WriteMailRecord(message); IsFatalSyncError(r)) lost = r;
  });
  return lost;
}

int32_t CMailConduit::SendDesktopMail() {
  int32_t lost = 0;
  ForEachInIndexOrder(*store_, [&](CMessage& message) {
    if (lost != 0) return;
    Yield();
    if (message.onHandheld != 0 || message.dropMark != 0) return;
    if (message.subject.empty() && message.body.empty() && message.recipients.IsEmpty()) return;
    if (PassesMailFilter(message) == 0) {
      message.dropMark = 1;
      return;
    }
    const int32_t r = WriteMailRecord(message);
    if (r == 0 && message.truncated != 0) LogMessageNotice(mail_text::kTruncated, message);
    if (IsFatalSyncError(r)) lost = r;
  });
  return lost;
}
