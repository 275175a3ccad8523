// Reading, writing, deleting and purging records; record id lists; categories.
#include <cstring>

#include "suite/tdlog/tdlog.h"
#include "synclib/api/api_common.h"
#include "synclib/core/database_requests.h"
#include "synclib/core/replies.h"
#include "synclib/core/sync_strings.h"

using namespace dbrelay;

namespace {

// The reader that every record read shares. The request is made before the
// block's fields are cleared, so that it carries the id, index and category
// that the caller set. `asked` is the amount of data the request asked for.
SyncResult ReadRecord(HandheldRecordBlock* rec, CSyncRequest& request, uint8_t replyId,
                      uint32_t asked) {
  CSyncSession* session = CurrentSession();
  // Clearing these first means that a failed read leaves zeros and not the previous record's
  // values. The handle, buffer and bufferSize are inputs and stay untouched.
  rec->recordId = 0;
  rec->index = 0;
  rec->category = 0;
  rec->dataSize = 0;
  rec->attributes = 0;
  CRecordReply reply(replyId);
  const SyncResult result = ExchangeAndMap(*session, request, reply);
  if (result != 0) return result;
  rec->recordId = reply.recordId;
  rec->index = reply.index;
  rec->attributes = reply.attributes;
  rec->category = reply.category;
  const ByteView data = reply.RecordData();
  // dataSize is worked out from the size the handheld reports, the amount asked for and the bytes
  // that arrived. The copy is bounded separately by bufferSize: 500 bytes arriving for a 100-byte
  // buffer leave the first 100 in it, so don't take dataSize as the number of bytes copied.
  rec->dataSize = SizeDelivered(reply.recordSize, asked, data.size);
  CopyBounded(rec->buffer, rec->bufferSize, data.data, data.size);
  return 0;
}

// For commands whose only argument is a database handle and whose reply carries nothing but a
// status. The same id goes into request and reply.
SyncResult HandleCommand(uint8_t id, uint8_t handle) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CHandleRequest request(id, handle);
  CSyncResponse reply(id);
  return ExchangeAndMap(*session, request, reply);
}

// What value means depends on flags: a record id with 0, a category with kDeleteCategory, and a
// plain 0 with kDeleteAll.
SyncResult DeleteRecords(uint8_t handle, uint8_t flags, uint32_t value) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CDeleteRecordRequest request(handle, flags, value);
  CSyncResponse reply(kDeleteRecord);
  return ExchangeAndMap(*session, request, reply);
}

}  // namespace

// The request holds only the handle, so the choice of record is left to the handheld. It carries
// no size limit either, hence kAskedAll.
SyncResult SyncReadNextModifiedRec(HandheldRecordBlock* rec) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  CHandleRequest request(kReadNextModifiedRec, rec->handle);
  return ReadRecord(rec, request, kReadNextModifiedRec, kAskedAll);
}

// The category is an input here, cut to 8 bits. ReadRecord then replaces it with the reply's
// category, or with 0 on failure, so a caller that loops should set it before each call.
SyncResult SyncReadNextRecInCategory(HandheldRecordBlock* rec) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  CReadNextInCategoryRequest request(kReadNextRecInCategory, rec->handle,
                                     static_cast<uint8_t>(rec->category));
  return ReadRecord(rec, request, kReadNextRecInCategory, kAskedAll);
}

// Uses the same request type and the same category rule as SyncReadNextRecInCategory; only the
// command id differs.
SyncResult SyncReadNextModifiedRecInCategory(HandheldRecordBlock* rec) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  CReadNextInCategoryRequest request(kReadNextModifiedRecInCategory, rec->handle,
                                     static_cast<uint8_t>(rec->category));
  return ReadRecord(rec, request, kReadNextModifiedRecInCategory, kAskedAll);
}

SyncResult SyncReadRecordById(HandheldRecordBlock* rec) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  // The buffer size is sent as the amount of data wanted, and the same number goes to ReadRecord
  // so that the delivered size is judged against what was really asked.
  CReadRecordByIdRequest request(rec->handle, rec->recordId, rec->bufferSize);
  return ReadRecord(rec, request, kReadRecord, rec->bufferSize);
}

// Shares the command id and reply handling of SyncReadRecordById, but picks the record by
// position. The caller's index is in the request before ReadRecord clears it, and rec->index then
// holds the value from the reply.
SyncResult SyncReadRecordByIndex(HandheldRecordBlock* rec) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  CReadByIndexRequest request(kReadRecord, 0x21, rec->handle, rec->index, rec->bufferSize);
  return ReadRecord(rec, request, kReadRecord, rec->bufferSize);
}

SyncResult SyncWriteRec(HandheldRecordBlock* rec) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  rec->reserved = 0;
  // An empty record is accepted only when it is marked deleted. Otherwise it is refused here
  // without an exchange, and logged if startup debugging is on.
  if (rec->dataSize == 0 && (rec->attributes & kRecordDeleted) == 0) {
    if ((LibraryDebugLevel() & kDebugStartup) != 0) {
      LogSyncText(0, kTextRejectedRecord,
                  {int64_t{rec->recordId}, int64_t{static_cast<int>(rec->attributes)},
                   int64_t{rec->dataSize}});
    }
    return SR_BAD_PARAM;
  }
  // A size beyond 16 bits would be cut on the wire: refused with the others
  // that do not fit (in Build).
  CWriteRecordRequest request(rec->handle, rec->recordId, rec->attributes,
                              static_cast<uint8_t>(rec->category),
                              DataRef(rec->buffer, rec->dataSize));
  CWriteRecordReply reply;
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) return exchanged;
  // The id from the reply replaces the caller's even when the handheld reports an error; only a
  // failed exchange leaves it alone.
  rec->recordId = reply.recordId;
  return MapHandheldError(reply.ErrorWord());
}

SyncResult SyncDeleteRec(HandheldRecordBlock* rec) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (rec == nullptr) return SR_BAD_PARAM;
  rec->reserved = 0;
  // Flags of 0 select a single record by its id; the other fields of the block play no part.
  return DeleteRecords(rec->handle, 0, rec->recordId);
}

SyncResult SyncPurgeAllRecs(uint8_t handle) {
  return DeleteRecords(handle, kDeleteAll, 0);
}

// Deletes by category, unlike SyncChangeCategory, which sends a source and a target category and
// deletes nothing itself.
SyncResult SyncPurgeAllRecsInCategory(uint8_t handle, uint16_t category) {
  return DeleteRecords(handle, kDeleteCategory, category);
}

SyncResult SyncPurgeDeletedRecs(uint8_t handle) {
  return HandleCommand(kCleanUpDatabase, handle);
}

SyncResult SyncResetSyncFlags(uint8_t handle) {
  return HandleCommand(kResetSyncFlags, handle);
}

SyncResult SyncResetRecordIndex(uint8_t handle) {
  return HandleCommand(kResetRecordIndex, handle);
}

SyncResult SyncChangeCategory(uint8_t handle, uint8_t from, uint8_t to) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CMoveCategoryRequest request(handle, from, to);
  CSyncResponse reply(kMoveCategory);
  return ExchangeAndMap(*session, request, reply);
}

// Reads ids in rounds, since one reply may hold fewer than wanted. For firstIndex 0 and 500 ids
// wanted, a reply of 200 moves start to 200 and leaves 300 for the next round. nextIndex follows
// each round, so after an error it tells where the ids already stored end.
SyncResult SyncReadPositionXMap(RecordIdListBlock* list) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (list == nullptr) return SR_BAD_PARAM;
  list->nextIndex = 0;
  uint32_t start = list->firstIndex;
  uint32_t wanted = list->idsWanted;
  if (wanted != 0 && list->ids == nullptr) return SR_BAD_PARAM;
  // A byte pointer, because the ids are copied unconverted, four bytes each. Callers must swap
  // them, for example with SyncHHToHostDWord, before using them as numbers on a little-endian
  // host.
  auto* out = reinterpret_cast<uint8_t*>(list->ids);
  SyncResult result = 0;
  while (wanted > 0 && start <= 0xFFFF) {
    CReadRecordIdListRequest request(list->handle, static_cast<uint16_t>(start),
                                     static_cast<uint16_t>(wanted));
    CRecordIdListReply reply;
    result = ExchangeAndMap(*session, request, reply);
    if (result != 0) break;
    uint32_t got = 0;
    const ByteView ids = reply.Ids(&got);
    // Without this, a successful but empty reply would repeat the same request forever.
    if (got == 0) break;
    // Keeps the copy inside the caller's array if the handheld sends more ids than were asked for,
    // and keeps the unsigned wanted from wrapping below zero.
    if (got > wanted) got = wanted;
    std::memcpy(out, ids.data, got * 4);  // as received, big-endian
    out += got * 4;
    start += got;
    wanted -= got;
    list->nextIndex = static_cast<uint16_t>(start);
  }
  // Asking past the last record is how the list normally ends, so "not found" becomes success,
  // with the ids from earlier rounds kept.
  return result == SR_NOT_FOUND ? 0 : result;
}
