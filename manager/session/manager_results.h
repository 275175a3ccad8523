// The manager's own session results. All are fatal (bit 28).
#pragma once

#include "synclib/sync_result.h"

// Session result codes whose own number sits in the low word, as 0x800A in 0x1000800A. The high
// part holds the bit for IsFatal.
enum ManagerResult : int32_t {
  SR_MGR_CANCELLED = 0x10008001,
  SR_MGR_LOG_FILE = 0x10008002,
  SR_MGR_DB_LIST = 0x10008003,
  SR_MGR_USER = 0x10008004,
  SR_MGR_WAKEUP = 0x10008005,
  SR_MGR_TASKS = 0x10008006,
  SR_MGR_CONDUITS = 0x10008007,
  SR_MGR_CONNECTION = 0x10008008,
  SR_MGR_NOTIFIER = 0x10008009,
  SR_MGR_DISK_SPACE = 0x1000800A,
  SR_MGR_PASSWORD = 0x1000800B,
  SR_MGR_NOT_ALLOWED = 0x1000800C,
  SR_MGR_RELAY_CONNECT = 0x10008040,
};

// Masks instead of comparing, so codes outside this enum count as fatal too when they carry
// SR_FATAL.
inline bool IsFatal(SyncResult result) {
  return (result & SR_FATAL) != 0;
}
