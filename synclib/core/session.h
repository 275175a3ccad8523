// The sync session: one per process, bound to a connected transport that it
// uses and never deletes. Every Sync API operation exchanges its request and
// reply through it. One thread calls the library, so nothing here is locked.
#pragma once

#include <cstdint>

#include "synclib/core/sync_request.h"
#include "synclib/core/sync_response.h"
#include "synclib/profile_clock.h"
#include "synclib/sync_result.h"

class CTransportBase;

namespace dbrelay {

class CSyncSession {
 public:
  explicit CSyncSession(CTransportBase* transport) : m_pTransport(transport) {}
  ~CSyncSession();
  CSyncSession(const CSyncSession&) = delete;
  CSyncSession& operator=(const CSyncSession&) = delete;

  // Builds, sends and parses: the build's, the transport's (mapped) or the
  // parse's result. The caller maps the reply's error word.
  SyncResult ExchangeCommand(CSyncRequest& request, CSyncResponse& reply);
  // Fills the system-information cache once; later calls use the cache.
  SyncResult FetchSystemInfo();

  CTransportBase* m_pTransport;
  int32_t m_lConduitToken = 0;  // 0: no conduit registered
  bool m_bSysInfoCached = false;
  uint32_t m_ulRomVersion = 0;
  uint32_t m_ulSystemValue = 0;
  uint8_t m_bProductIdLength = 0;   // as the handheld reported it
  uint8_t* m_pProductId = nullptr;  // PacketBuffer of the bytes received, or null
  uint32_t m_ulProductIdKept = 0;
  uint16_t m_wProtocolMajor = 0, m_wProtocolMinor = 0;
  uint16_t m_wCompatMajor = 0, m_wCompatMinor = 0;
  uint32_t m_ulMaxRecordSize = 0;
};

// The ReadRecordIdList reply can take the handheld a long time.
inline constexpr int32_t kRecordIdListTimeout = 180;
// Looks at a packet about to be sent; always 0.
int32_t PreSendHook(CTransportBase* transport, const void* packet, uint32_t length);

// Library state.
CSyncSession* CurrentSession();
void SetCurrentSession(CSyncSession* session);  // deletes the one it replaces
uint32_t LibraryDebugLevel();
void SetLibraryDebugLevel(uint32_t level);
CProfileClock& LibraryClock();

// The process clock in milliseconds (the current thread's loop clock).
uint32_t ProcessClockMs();

// DebugLevel masks of this library.
inline constexpr uint32_t kDebugStartup = 0x03;  // start-up, open-database, rejected-record lines
inline constexpr uint32_t kDebugCommandNames = 0x0A;
inline constexpr uint32_t kDebugPacketTrace = 0x02;
inline constexpr uint32_t kDebugTiming = 0x08;

}  // namespace dbrelay
