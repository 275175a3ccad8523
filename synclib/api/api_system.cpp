// Version and system information, the handheld's clock, features, storage
// cards, message pumping and byte order.
#include <cstring>

#include "platform/msgloop/message_loop.h"
#include "synclib/api/api_common.h"
#include "synclib/core/replies.h"
#include "synclib/core/requests.h"

using namespace dbrelay;

namespace {

// Counts the card's RAM or ROM databases with one-entry list reads.
SyncResult CountCardDatabases(uint8_t card, bool ram, uint16_t* count) {
  *count = 0;
  // Kept in 32 bits so that the step past 0xFFFF can be seen instead of wrapping to 0.
  uint32_t start = 0;
  for (;;) {
    DatabaseListEntry entry{};
    // got goes in as the room for one entry and comes back as 0 or 1. A result of 0 with got at 0
    // is the normal end of the list; on an error *count keeps what was counted so far.
    int32_t got = 1;
    const SyncResult result =
        SyncReadDBList(card, static_cast<uint16_t>(start), ram ? 1 : 0, &entry, &got);
    if (result != 0 || got == 0) return result;
    if (entry.index < start) return 0;  // an entry seen already: nothing new
    ++*count;
    // A handheld that does not move on must not keep the loop going.
    const uint32_t next = uint32_t{entry.index} + 1;
    // Indexes may have gaps: an entry at index 4 for a start of 2 counts once and moves start to
    // 5. The last test stops the 16-bit count at 0xFFFF before it could wrap to 0.
    if (next <= start || next > 0xFFFF || *count == 0xFFFF) return 0;
    start = next;
  }
}

}  // namespace

// Needs no session, and either pointer may be null.
SyncResult SyncGetAPIVersion(int32_t* major, int32_t* minor) {
  if (major != nullptr) *major = 2;
  if (minor != nullptr) *minor = 2;
  return 0;
}

SyncResult SyncReadSystemInfo(SystemInfoBlock* info) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (info == nullptr) return SR_BAD_PARAM;
  info->reserved = 0;
  // FetchSystemInfo leaves its answers in the session's fields, which this and the other version
  // and size calls then read. They must call it first and give up if it fails, or the fields may
  // not hold the handheld's values.
  if (SyncResult r = session->FetchSystemInfo(); r != 0) return r;
  info->romVersion = session->m_ulRomVersion;
  info->systemValue = session->m_ulSystemValue;
  info->productIdLength = static_cast<uint8_t>(
      SizeDelivered(session->m_bProductIdLength, kAskedAll, session->m_ulProductIdKept));
  // A null productId is allowed and still yields the length. The copy is limited by the caller's
  // buffer size, and productIdLength is not lowered to match it.
  if (info->productId != nullptr) {
    CopyBounded(info->productId, info->productIdBufSize, session->m_pProductId,
                session->m_ulProductIdKept);
  }
  return 0;
}

// Returns the major version, or 0 when there is no session or the system information can't be
// fetched, so 0 means unknown. SyncAddLogEntry relies on that.
uint16_t SyncGetHHOSVersion(uint16_t* minor) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return 0;
  if (minor != nullptr) *minor = 0;
  if (session->FetchSystemInfo() != 0) return 0;
  // The major version is the top byte and the minor version the four bits below it: a ROM version
  // of 0x03503000 gives major 3 and minor 5.
  if (minor != nullptr) *minor = static_cast<uint16_t>((session->m_ulRomVersion >> 20) & 0x0F);
  return static_cast<uint16_t>(session->m_ulRomVersion >> 24);
}

SyncResult SyncReadProdCompInfo(ProductCompatInfo* info) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (info == nullptr) return SR_BAD_PARAM;
  if (SyncResult r = session->FetchSystemInfo(); r != 0) return r;
  info->protocolMajor = session->m_wProtocolMajor;
  info->protocolMinor = session->m_wProtocolMinor;
  info->compatMajor = session->m_wCompatMajor;
  info->compatMinor = session->m_wCompatMinor;
  return 0;
}

// *size is zeroed before the fetch, so a caller that ignores the result sees 0 and not an old
// limit.
SyncResult SyncMaxRemoteRecSize(uint32_t* size) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (size == nullptr) return SR_BAD_PARAM;
  *size = 0;
  if (SyncResult r = session->FetchSystemInfo(); r != 0) return r;
  *size = session->m_ulMaxRecordSize;
  return 0;
}

SyncResult SyncReadFeature(uint32_t creator, uint16_t number, uint32_t* value) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (value == nullptr) return SR_BAD_PARAM;
  CReadFeatureRequest request(creator, number);
  CFeatureReply reply;
  // A failed exchange leaves *value alone; after that it is written even if the handheld's error
  // word maps to an error.
  const SyncResult result = session->ExchangeCommand(request, reply);
  if (result != 0) return result;
  *value = reply.value;
  return MapHandheldError(reply.ErrorWord());
}

SyncResult SyncReadSysDateTime(SyncTime* time) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (time == nullptr) return SR_BAD_PARAM;
  CNoArgumentRequest request(kGetSysDateTime);
  CGetSysDateTimeReply reply;
  const SyncResult result = session->ExchangeCommand(request, reply);
  if (result != 0) return result;
  // The handheld's error word is not mapped: an error reads as no date.
  HandheldDateToTime(reply.date, time);
  return 0;
}

// Converts to the handheld's date form before building the request; unlike SyncReadSysDateTime, it
// does report the handheld's error word.
SyncResult SyncWriteSysDateTime(SyncTime time) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  HandheldDateTime date{};
  TimeToHandheldDate(time, &date);
  CSetSysDateTimeRequest request(date);
  CSyncResponse reply(kSetSysDateTime);
  return ExchangeAndMap(*session, request, reply);
}

SyncResult SyncRebootSystem() {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CNoArgumentRequest request(kResetSystem);
  CSyncResponse reply(kResetSystem);
  return ExchangeAndMap(*session, request, reply);
}

// Reads the card's description and, if the reply brings no database counts, works them out by
// listing the databases. The second step can take many exchanges, at least one for each database.
SyncResult SyncReadSingleCardInfo(StorageCardBlock* card) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (card == nullptr) return SR_BAD_PARAM;
  card->reserved = 0;
  // 0xFFFF marks a count as not known. It survives to the test below when the reply has no counts,
  // and stays in the block when the call fails before counting.
  card->romDatabaseCount = 0xFFFF;
  card->ramDatabaseCount = 0xFFFF;
  CReadStorageInfoRequest request(card->card);
  CReadStorageInfoReply reply;
  SyncResult result = ExchangeAndMap(*session, request, reply);
  if (result == 0) {
    card->card = reply.card;
    card->version = reply.version;
    card->creationDate = HandheldDateAsTime(reply.creationDate);
    card->value1 = reply.values[0];
    card->value2 = reply.values[1];
    card->value3 = reply.values[2];
    card->cardNameLength = reply.cardNameLength;
    card->makerNameLength = reply.makerNameLength;
    // A name longer than its field leaves the field empty.
    std::memset(card->cardName, 0, sizeof card->cardName);
    std::memset(card->makerName, 0, sizeof card->makerName);
    // The name is taken only if every byte the reply announces has arrived and it is at most 32
    // long; a shortened name is not shown as if it were whole. The maker's name follows the same
    // rule.
    if (reply.cardName.size == reply.cardNameLength && reply.cardNameLength <= 32) {
      CopyBounded(card->cardName, sizeof card->cardName, reply.cardName.data, reply.cardName.size);
    }
    if (reply.makerName.size == reply.makerNameLength && reply.makerNameLength <= 32) {
      CopyBounded(card->makerName, sizeof card->makerName, reply.makerName.data,
                  reply.makerName.size);
    }
    if (reply.hasCounts) {
      card->romDatabaseCount = reply.romCount;
      card->ramDatabaseCount = reply.ramCount;
    }
  }
  // One unknown count is enough to have both counted again, replacing even the one that was
  // delivered.
  if (result == 0 && (card->romDatabaseCount == 0xFFFF || card->ramDatabaseCount == 0xFFFF)) {
    const uint8_t number = card->card;
    uint16_t count = 0;  // the record's fields are packed: no pointer to them
    result = CountCardDatabases(number, true, &count);
    // Stored before the result is looked at, so a failed listing leaves a partial count here and
    // the ROM databases are not counted. The returned error tells the caller not to use either.
    card->ramDatabaseCount = count;
    if (result == 0) {
      result = CountCardDatabases(number, false, &count);
      card->romDatabaseCount = count;
    }
  }
  return result;
}

// Lets waiting messages be handled during a long sync. It returns 0 when the queue is empty or 100
// messages are done, and 1 on a quit message, so a positive result isn't an error code.
SyncResult SyncYieldCycles(uint16_t /*unused*/) {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  platform::MessageLoop& loop = platform::MessageLoop::Current();
  // The limit gives control back to the caller even if messages keep arriving as fast as they are
  // dispatched.
  for (int i = 0; i < 100; ++i) {
    platform::Message message;
    if (!loop.Peek(message, true)) break;
    // Taken and not put back: the caller ends its work on a quit.
    if (message.message == platform::WM_QUIT) return 1;
    loop.Dispatch(message);
  }
  return 0;
}

// Swaps unconditionally, which is right for a little-endian host and a big-endian handheld: 0x1234
// becomes 0x3412.
uint16_t SyncHostToHHWord(uint16_t value) {
  return __builtin_bswap16(value);
}
uint16_t SyncHHToHostWord(uint16_t value) {
  return __builtin_bswap16(value);
}
// 0x12345678 becomes 0x78563412, and a second swap restores it, so one function serves both
// directions. The alias below names it by its symbol, so it must stay defined in this file with an
// unmangled name.
uint32_t SyncHHToHostDWord(uint32_t value) {
  return __builtin_bswap32(value);
}
// One function under two names.
extern "C" SYNC_API uint32_t SyncHostToHHDWord(uint32_t value)
    __attribute__((alias("SyncHHToHostDWord")));
