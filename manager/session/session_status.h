// What the manager learns about the handheld during one Tandry operation.
// One global record; every session starts with Reset, nothing else clears it.
#pragma once

#include <cstdint>

#include "synclib/sync_records.h"

enum SyncLocale : int32_t {
  LOCALE_NOT_CHOSEN = 0,
  LOCALE_LOCAL = 1,  // the operation runs on this PC
  LOCALE_RELAY = 2,  // relayed to the user's primary PC
  LOCALE_NONE = 3,   // no operation runs
};

enum EndOfSyncStatus : int32_t {
  END_SUCCESS = 0,
  END_HANDHELD_LOG_FULL = 1,
  END_CANCELLED = 2,
  END_ERROR = 3,
  END_NOT_ALLOWED = 4,
};

class CSessionStatus {
 public:
  CSessionStatus() { Reset(); }
  virtual ~CSessionStatus() = default;

  // Every field back to its value at the start of a session.
  void Reset();

  int32_t m_bSessionOpen;
  int32_t m_bHasUserId;
  int32_t m_bUserKnown;
  int32_t m_bProfile;
  int32_t m_nPrimaryPC;  // 0 not primary, 1 primary, 2 unset
  int32_t m_bNetFeature;
  int32_t m_bRelayFlag;
  int32_t m_bHostKnown;
  int32_t m_bHostByAddress;
  int32_t m_bHostIsThisPC;
  int32_t m_bNetSyncDb;
  int32_t m_bNetworkEnabled;
  NetSyncBlock m_netSyncInfo;
  int32_t m_bCameOverNetwork;
  int32_t m_nCradleLink;
  int32_t m_nLocale;  // SyncLocale
  int32_t m_bPromptDone;
  int32_t m_nEndStatus;  // EndOfSyncStatus fixed in advance; 0 = none
  int32_t m_bFatalSeen;
  int32_t m_bHHLogFull;
  uint8_t m_compatInfo[16];  // ProductCompatInfo in a zeroed slot
  int32_t m_bMaySync;
  int32_t m_bMayRelay;
};
static_assert(sizeof(ProductCompatInfo) <= sizeof(CSessionStatus::m_compatInfo));

// The record of the running program.
CSessionStatus& SessionStatus();
