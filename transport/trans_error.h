// Result codes of every transport operation (0 = success).
#pragma once

#include <cstdint>

enum TransError : int32_t {
  TRANS_OK = 0,
  TRANS_ERR_TIMEOUT = 0x2001,
  TRANS_ERR_NO_BUFFER = 0x2002,
  TRANS_ERR_PEER_ABORT = 0x2003,
  TRANS_ERR_CANCELLED = 0x2004,
  TRANS_ERR_LINK = 0x2005,
  TRANS_ERR_NET_CONFIG = 0x2006,
  TRANS_ERR_BAD_STATE = 0x2007,
  TRANS_ERR_HANDSHAKE_ABORTED = 0x2008,
  TRANS_ERR_BUSY = 0x2009,
  TRANS_ERR_TOO_BIG = 0x200A,
  TRANS_ERR_KEEP_WAITING = 0x200B,
  TRANS_ERR_SEQUENCE = 0x200C,
  TRANS_ERR_RENEGOTIATE = 0x200D,
};

// DebugLevel bits the transports test; a line is written when any bit of its
// mask is set.
inline constexpr uint32_t kDebugConnection = 0x03;
inline constexpr uint32_t kDebugPortSpeed = 0x0B;
inline constexpr uint32_t kDebugConnectSpeed = 0x17;
inline constexpr uint32_t kDebugByteTotals = 0x18;
inline constexpr uint32_t kDebugTransactionIds = 0x20;
inline constexpr uint32_t kDebugErrorCounters = 0x40;
inline constexpr uint32_t kDebugProtocolVersion = 0x48;
