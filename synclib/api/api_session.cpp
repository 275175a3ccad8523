// SyncInit, SyncDeInit, SyncPreSendCmd.
#include <new>

#include "suite/tdlog/tdlog.h"
#include "synclib/api/api_common.h"
#include "synclib/core/sync_strings.h"
#include "transport/linkserv.h"

using namespace dbrelay;

// Only one session can be current, so a second call fails until SyncDeInit. A null transport or a
// failed allocation gives the same code, though the debug level is set by then.
SyncResult SyncInit(CTransportBase* transport) {
  if (CurrentSession() != nullptr) return SR_NOT_INITIALIZED;
  CSyncSession* session =
      transport != nullptr ? new (std::nothrow) CSyncSession(transport) : nullptr;
  const uint32_t level = GetDebugLevel();
  SetLibraryDebugLevel(level);
  LibraryClock().SetLogLevel(level);
  if (session == nullptr) return SR_NOT_INITIALIZED;
  // Must come before SyncReadSystemInfo, which finds its session through CurrentSession.
  SetCurrentSession(session);

  SystemInfoBlock info{};
  const SyncResult result = SyncReadSystemInfo(&info);
  if ((level & kDebugStartup) != 0) {
    LogAddFormattedEntry(kLogPlain, 0, "%s", SyncText(kTextInitialized));
  }
  if (result != 0) {
    // Removes the session again, so that a later SyncInit isn't refused.
    SyncDeInit();
    return result;
  }
  return 0;
}

SyncResult SyncDeInit() {
  if (CurrentSession() == nullptr) return SR_NOT_INITIALIZED;
  SetCurrentSession(nullptr);
  return 0;
}

SyncResult SyncPreSendCmd(void* packet, uint32_t length) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  return PreSendHook(session->m_pTransport, packet, length);
}
