/*
 * Puts the session record back to its start values and hands out the one instance shared by the
 * program. The constructor runs Reset too.
 */
#include "manager/session/session_status.h"

#include <cstring>

void CSessionStatus::Reset() {
  m_bSessionOpen = 0;
  m_bHasUserId = 0;
  m_bUserKnown = 0;
  m_bProfile = 0;
  // Not zero like the rest: 0 would already mean "not primary".
  m_nPrimaryPC = 2;
  m_bNetFeature = 0;
  m_bRelayFlag = 0;
  m_bHostKnown = 0;
  m_bHostByAddress = 0;
  m_bHostIsThisPC = 0;
  m_bNetSyncDb = 0;
  m_bNetworkEnabled = 0;
  std::memset(&m_netSyncInfo, 0, sizeof m_netSyncInfo);
  m_bCameOverNetwork = 0;
  m_nCradleLink = 0;
  m_nLocale = LOCALE_NOT_CHOSEN;
  m_bPromptDone = 0;
  m_nEndStatus = 0;
  m_bFatalSeen = 0;
  m_bHHLogFull = 0;
  std::memset(m_compatInfo, 0, sizeof m_compatInfo);
  m_bMaySync = 0;
  m_bMayRelay = 0;
}

// Created at the first call, so it is usable whenever it is asked for.
CSessionStatus& SessionStatus() {
  static CSessionStatus status;
  return status;
}
