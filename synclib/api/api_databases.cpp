// Opening, creating, closing, deleting, listing and finding databases.
#include <cstring>

#include "suite/tdlog/tdlog.h"
#include "synclib/api/api_common.h"
#include "synclib/core/database_requests.h"
#include "synclib/core/replies.h"
#include "synclib/core/sync_strings.h"

using namespace dbrelay;

namespace {

constexpr size_t kMaxNameLength = 31;

// The scan stops after 32 bytes, enough to tell 31 from more: a 31-character name gives 31 and
// passes, while a longer one gives 32 and is refused. Null counts as too long, so callers need no
// null check of their own.
bool NameTooLong(const char* name) {
  return name == nullptr || strnlen(name, kMaxNameLength + 1) > kMaxNameLength;
}

bool DebugStartupLines() {
  return (LibraryDebugLevel() & kDebugStartup) != 0;
}

// The info part and the values part of a reply are independent. Whatever the reply lacks stays as
// the caller left it, which is why FindDb zeroes the result first.
void FillFindResult(const CFindDbReply& reply, FindDbResult* result) {
  if (reply.hasInfo) {
    result->card = reply.card;
    result->attributes = reply.attributes;
    result->type = reply.type;
    // The name ends at its first NUL or at the end of the received bytes, whichever comes first,
    // so a name sent without a NUL isn't read past its view.
    const uint32_t nameLength =
        reply.name.empty() ? 0
                           : static_cast<uint32_t>(strnlen(
                                 reinterpret_cast<const char*>(reply.name.data), reply.name.size));
    CopyText(result->name, sizeof result->name, reply.name.data, nameLength);
    result->creator = reply.creator;
    result->version = reply.version;
    result->modificationNumber = reply.modificationNumber;
    result->index = reply.index;
    result->miscFlags = reply.miscFlags;
    result->creationDate = HandheldDateAsTime(reply.creationDate);
    result->modificationDate = HandheldDateAsTime(reply.modificationDate);
    result->backupDate = HandheldDateAsTime(reply.backupDate);
    result->databaseIdA = reply.databaseIdA;
    result->databaseIdB = reply.databaseIdB;
  }
  if (reply.hasValues) std::memcpy(result->values, reply.values, sizeof result->values);
}

// Shared tail of the three find calls. It uses the session and the result without checking them,
// so each caller must have done that first.
SyncResult FindDb(CSyncRequest& request, FindDbResult* result) {
  CSyncSession* session = CurrentSession();
  std::memset(result, 0, sizeof *result);
  CFindDbReply reply;
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) return exchanged;
  // The result is filled before the handheld's error word is mapped, so fields may be set even
  // when an error is returned. Only a failed exchange is sure to leave them zero.
  FillFindResult(reply, result);
  return MapHandheldError(reply.ErrorWord());
}

}  // namespace

SyncResult SyncOpenDB(const char* name, uint8_t card, uint8_t* handle, uint8_t mode) {
  // The attempt is logged before the parameters are checked, so a null name needs a printable
  // substitute.
  const char* shown = name != nullptr ? name : "";
  if (DebugStartupLines()) LogSyncText(1, kTextTryingToOpen, {shown});
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (NameTooLong(name) || handle == nullptr) return SR_BAD_PARAM;
  COpenDBRequest request(name, card, mode);
  CHandleReply reply(kOpenDB);
  // Two kinds of failure are kept apart: a failed exchange returns at once and leaves *handle
  // alone, while an error word from the handheld is mapped after *handle has been written. The
  // handle counts only when 0 is returned.
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) {
    if (DebugStartupLines()) LogSyncText(1, kTextOpenFailed, {shown});
    return exchanged;
  }
  *handle = reply.handle;
  return MapHandheldError(reply.ErrorWord());
}

SyncResult SyncCloseDBEx(uint8_t handle, uint8_t option) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CCloseDBRequest request(handle, option);
  CSyncResponse reply(kCloseDB);
  return ExchangeAndMap(*session, request, reply);
}

SyncResult SyncCloseDB(uint8_t handle) {
  return SyncCloseDBEx(handle, 0);
}

// The block is both input and output: it supplies the name, type, creator and flags, and receives
// the handle of the new database.
SyncResult SyncCreateDB(CreateDbBlock* db) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (db == nullptr) return SR_BAD_PARAM;
  db->reserved = 0;
  // The scan is bounded by the field, so a name without a NUL isn't followed into the fields after
  // it.
  if (strnlen(db->name, sizeof db->name) > kMaxNameLength) return SR_BAD_PARAM;
  CCreateDBRequest request(db->creator, db->type, db->card, db->flags, db->version, db->name);
  CHandleReply reply(kCreateDB);
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) return exchanged;
  db->handle = reply.handle;
  return MapHandheldError(reply.ErrorWord());
}

// Only the low 8 bits of card reach the handheld.
SyncResult SyncDeleteDB(const char* name, int32_t card) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (NameTooLong(name)) return SR_BAD_PARAM;
  CDeleteDBRequest request(name, static_cast<uint8_t>(card));
  CSyncResponse reply(kDeleteDB);
  return ExchangeAndMap(*session, request, reply);
}

// On entry *count is the room in list, on return the number of entries written. The list is read
// in rounds, each starting after the last index of the one before, until the room is full, the
// handheld has no more or an error occurs. Entries from earlier rounds stay counted when a later
// one fails.
SyncResult SyncReadDBList(uint8_t card, uint16_t startIndex, int32_t ram, DatabaseListEntry* list,
                          int32_t* count) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (count == nullptr) return SR_BAD_PARAM;
  // Taken before *count is zeroed, since both share one variable. A wanted of zero or less skips
  // the loop, sends nothing and returns 0.
  const int32_t wanted = *count;
  *count = 0;
  if (wanted > 0 && list == nullptr) return SR_BAD_PARAM;
  int32_t written = 0;
  // Wider than the 16-bit index on the wire, so that the step past index 0xFFFF shows up as
  // 0x10000 instead of wrapping to 0 and starting the list again.
  uint32_t start = startIndex;
  SyncResult result = 0;
  while (written < wanted) {
    // The last argument asks for several entries at once only while more than one is still wanted.
    CReadDBListRequest request(card, static_cast<uint16_t>(start), ram != 0, wanted - written > 1);
    CReadDBListReply reply;
    result = session->ExchangeCommand(request, reply);
    if (result != 0) break;
    // "Not found" ends the list; any other error is the caller's to see.
    if (reply.ErrorWord() != 0) {
      const SyncResult mapped = MapHandheldError(reply.ErrorWord());
      // For "not found", result keeps the 0 of the successful exchange, so an empty database list
      // is a success with *count at 0.
      if (mapped != SR_NOT_FOUND) result = mapped;
      break;
    }
    for (const CReadDBListReply::Entry& e : reply.entries) {
      // A reply may carry more entries than there is room for; the surplus is dropped.
      if (written >= wanted) break;
      if (e.index < start) continue;  // seen already: a handheld that repeats itself
      DatabaseListEntry& out = list[written++];
      out.attributes = e.attributes;
      out.type = e.type;
      // The zeroing supplies the NUL after a name shorter than the field, since only the received
      // bytes are copied.
      std::memset(out.name, 0, sizeof out.name);
      CopyBounded(out.name, sizeof out.name, e.name.data, e.name.size);
      out.creator = e.creator;
      out.version = e.version;
      out.modificationNumber = e.modificationNumber;
      out.index = e.index;
      out.creationDate = HandheldDateAsTime(e.creationDate);
      out.modificationDate = HandheldDateAsTime(e.modificationDate);
      out.backupDate = HandheldDateAsTime(e.backupDate);
      // This flag is added here from the caller's ram argument and doesn't come from the
      // handheld's entry.
      out.miscFlags = e.miscFlags | (ram != 0 ? kListedFromRam : 0);
    }
    // A handheld that keeps saying "more" without moving on ends the list.
    const uint32_t next = uint32_t{reply.lastIndex} + 1;
    // With start at 5, a lastIndex of 9 gives next 10 and another round; a lastIndex of 4 gives
    // next 5, which is no progress, and ends the loop. The 0xFFFF test keeps the cast to 16 bits
    // in the request exact.
    if (!reply.More() || reply.entries.empty() || next <= start || next > 0xFFFF) break;
    start = next;
  }
  *count = written;
  return result;
}

// *count is written before the error word is mapped, so it is meaningful only when 0 is returned.
SyncResult SyncGetDBRecordCount(uint8_t handle, uint16_t* count) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (count == nullptr) return SR_BAD_PARAM;
  CHandleRequest request(kReadOpenDBInfo, handle);
  CRecordCountReply reply;
  const SyncResult exchanged = session->ExchangeCommand(request, reply);
  if (exchanged != 0) return exchanged;
  *count = reply.count;
  return MapHandheldError(reply.ErrorWord());
}

// The session and pointer checks here and in the two calls below are what FindDb relies on. The
// query's option flags and selector pass into the request unchanged.
SyncResult SyncReadOpenDbInfo(const FindDbQuery* query, FindDbResult* result) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (query == nullptr || result == nullptr) return SR_BAD_PARAM;
  CFindDbByHandleRequest request(query->optionFlags, query->select);
  return FindDb(request, result);
}

SyncResult SyncFindDbByTypeCreator(const FindDbQuery* query, FindDbResult* result) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (query == nullptr || result == nullptr) return SR_BAD_PARAM;
  CFindDbByTypeCreatorRequest request(query->optionFlags, query->select, query->typeCreator.type,
                                      query->typeCreator.creator);
  return FindDb(request, result);
}

SyncResult SyncFindDbByName(const FindDbQuery* query, FindDbResult* result) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  if (query == nullptr || result == nullptr) return SR_BAD_PARAM;
  const char* name = query->byName.name;
  // Refuses a null name as well as one over 31 characters, before a request is built from it.
  if (NameTooLong(name)) return SR_BAD_PARAM;
  CFindDbByNameRequest request(query->optionFlags, query->select, name);
  return FindDb(request, result);
}
