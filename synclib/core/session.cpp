/*
 * Runs commands against the handheld for the one current session and keeps the library-wide debug
 * level and clock. ExchangeCommand builds a request, sends it through the session's transport,
 * hands the returned buffer to the reply and has it parsed, tracing the steps as the debug bits
 * ask. FetchSystemInfo uses it to learn the handheld's versions and limits once, then answers from
 * the session's cached fields.
 */
#include "synclib/core/session.h"

#include <cstring>
#include <string>

#include "platform/msgloop/message_loop.h"
#include "platform/text/format.h"
#include "shared/packet_buffer.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/core/command_ids.h"
#include "synclib/core/hex_dump.h"
#include "synclib/core/replies.h"
#include "synclib/core/request_buffer.h"
#include "synclib/core/requests.h"
#include "synclib/core/result_maps.h"
#include "synclib/core/sync_strings.h"
#include "transport/transport_base.h"

namespace dbrelay {
namespace {

CSyncSession* gSession = nullptr;
uint32_t gDebugLevel = 0;
CProfileClock gLibraryClock(0);

std::string Dump(const void* data, uint32_t length) {
  char text[kHexDumpWorkSize];
  HexDump(data, length, text, sizeof text);
  return text;
}

struct Defaults {
  uint16_t protocolMajor, protocolMinor, compatMajor, compatMinor;
  uint32_t maxRecordSize;
};

// What a handheld without the compatibility argument is, by OS major version.
bool DefaultsFor(uint32_t osMajor, Defaults* out) {
  switch (osMajor) {
    case 1:
      *out = {1, 0, 1, 0, 0xFCD0};
      return true;
    case 2:
      *out = {1, 1, 2, 0, 0xFCD0};
      return true;
    case 3:
      *out = {1, 2, 3, 0, 0xFFE1};
      return true;
    default:
      return false;
  }
}

}  // namespace

CSyncSession* CurrentSession() {
  return gSession;
}

// Takes ownership: the session replaced is deleted, so pointers got earlier from CurrentSession go
// stale. Null ends the current session, and setting the same pointer again keeps it alive.
void SetCurrentSession(CSyncSession* session) {
  if (gSession != nullptr && gSession != session) delete gSession;
  gSession = session;
}

uint32_t LibraryDebugLevel() {
  return gDebugLevel;
}
void SetLibraryDebugLevel(uint32_t level) {
  gDebugLevel = level;
}
CProfileClock& LibraryClock() {
  return gLibraryClock;
}

// The cast wraps after 2^32 ms, about 49.7 days; unsigned subtraction of two readings still gives
// the right span across one wrap.
uint32_t ProcessClockMs() {
  return static_cast<uint32_t>(platform::MessageLoop::Current().clock().NowMs());
}

CSyncSession::~CSyncSession() {
  // Frees the cached buffer only if no request still holds it.
  FreeCachedRequestBuffer();
  PacketFree(m_pProductId);
}

// Must run before SendCommand, because it changes the receive timeout for the reply to that
// packet.
int32_t PreSendHook(CTransportBase* transport, const void* packet, uint32_t length) {
  // A relayed block may be empty: look at byte 0 only when there is one.
  if (transport != nullptr && packet != nullptr && length >= 1 &&
      static_cast<const uint8_t*>(packet)[0] == kReadRecordIdList) {
    transport->SetRecvTOutOverride(kRecordIdListTimeout);
  }
  return 0;
}

// A nonzero result means the build, the transport or the parse failed. The handheld's own error
// word stays in the reply, and the caller has to map it, as FetchSystemInfo does.
SyncResult CSyncSession::ExchangeCommand(CSyncRequest& request, CSyncResponse& reply) {
  if (int32_t built = request.Build(); built != 0) return built;
  const uint8_t* packet = request.Packet();
  const uint32_t length = request.PacketLength();
  const uint32_t level = gDebugLevel;

  uint32_t startMs = 0;
  if ((level & kDebugCommandNames) != 0) {
    const char* name = CommandName(packet[0]);
    const std::string shown = name != nullptr ? name : platform::FormatPrintf("0x%02X", packet[0]);
    LogSyncText(0, kTextSendingCommand, {shown, int64_t{length}});
    if ((level & kDebugPacketTrace) != 0) {
      LogAddFormattedEntry(kLogPlain, 0, "%s", SyncText(kTextPacketTrace));
      LogAddFormattedEntry(kLogPlain, 0, "%s\n", Dump(packet, length).c_str());
    }
    if ((level & kDebugTiming) != 0) startMs = ProcessClockMs();
  }

  gLibraryClock.ResumeClock("");
  PreSendHook(m_pTransport, packet, length);
  void* replyBuffer = nullptr;
  uint32_t replyLength = 0;
  const int32_t sent =
      m_pTransport->SendCommand(const_cast<uint8_t*>(packet), length, &replyBuffer, &replyLength);
  // A failed exchange leaves no buffer with the caller.
  if (sent != 0) return MapTransportError(sent);
  // The reply holds the buffer from here on, and its variable parts point into it, so they must
  // not be used after the reply is gone.
  reply.TakeReplyBuffer(replyBuffer, replyLength);
  const SyncResult result = reply.Parse();
  gLibraryClock.PauseClock("");

  if ((level & kDebugPacketTrace) != 0) {
    LogSyncText(0, kTextResponseTrace, {int64_t{replyLength}, Dump(replyBuffer, replyLength)});
  }
  if ((level & kDebugTiming) != 0) {
    LogAddFormattedEntry(kLogPlain, 0, "Response Received. Packet size = %d",
                         static_cast<int>(replyLength));
    LogAddFormattedEntry(kLogPlain, 0, "Duration - %3.3f seconds\n",
                         (ProcessClockMs() - startMs) * 0.001);
  }
  return result;
}

SyncResult CSyncSession::FetchSystemInfo() {
  if (m_bSysInfoCached) return 0;
  CReadSysInfoRequest request;
  CReadSysInfoReply reply;
  if (SyncResult r = ExchangeCommand(request, reply); r != 0) return r;
  // Comes before any field is read: a reply with a handheld error leaves its fields at zero.
  if (SyncResult r = MapHandheldError(reply.ErrorWord()); r != 0) return r;

  Defaults values{};
  if (reply.hasCompat) {
    values = {reply.protocolMajor, reply.protocolMinor, reply.compatMajor, reply.compatMinor,
              reply.maxRecordSize};
  } else if (!DefaultsFor(reply.romVersion >> 24, &values)) {
    // The top byte of the ROM version is the OS major: 0x03000000 gives 3 and has defaults, while
    // 4 or more must send the compatibility argument itself.
    return SR_ARG_MISSING;
  }
  m_ulRomVersion = reply.romVersion;
  m_ulSystemValue = reply.systemValue;
  m_bProductIdLength = reply.productIdLength;
  PacketFree(m_pProductId);
  // Cleared before the allocation, so that a failure there can't leave the destructor a pointer
  // already freed.
  m_pProductId = nullptr;
  m_ulProductIdKept = 0;
  if (!reply.productId.empty()) {
    m_pProductId = static_cast<uint8_t*>(PacketAlloc(reply.productId.size));
    if (m_pProductId == nullptr) return SR_NO_MEMORY;
    std::memcpy(m_pProductId, reply.productId.data, reply.productId.size);
    m_ulProductIdKept = reply.productId.size;
  }
  m_wProtocolMajor = values.protocolMajor;
  m_wProtocolMinor = values.protocolMinor;
  m_wCompatMajor = values.compatMajor;
  m_wCompatMinor = values.compatMinor;
  m_ulMaxRecordSize = values.maxRecordSize;
  // Set last, so a call that failed earlier, even for want of memory, asks the handheld again next
  // time.
  m_bSysInfoCached = true;
  return 0;
}

}  // namespace dbrelay
