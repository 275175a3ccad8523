// Blocks and command exchanges, and the speed renegotiation they fall back on.
#include "suite/tdlog/tdlog.h"
#include "transport/linkserv.h"
#include "transport/serial/busy_scope.h"
#include "transport/serial/transport_pad.h"

namespace {
// The first fragment announces the block length in a 16-bit field, so 65535 bytes is the most a
// block can have.
constexpr uint32_t kMaxBlock = 0xFFFF;
constexpr uint32_t kRenegotiationSpeed = 9600;
constexpr int32_t kRenegotiationRetries = 3;
}  // namespace

// Only the low eight bits of transId go out: 0x0102 is sent as 2. A length of 0 sends no frame and
// gives TRANS_OK.
int32_t CTransportPAD::SendDataBlock(uint16_t transId, void* data, uint32_t length) {
  KeepAliveHold hold(*this);
  if (length > kMaxBlock) return TRANS_ERR_TOO_BIG;
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;
  return SendBlock(data, length, static_cast<uint8_t>(transId));
}

// The id starts as 0, which lets ReceiveBlock take a block under whatever id it comes. The caller
// gives the block back with TransReturnRcvBuf.
int32_t CTransportPAD::RecvDataBlock(uint16_t* transId, void** data, uint32_t* length) {
  KeepAliveHold hold(*this);
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;
  uint8_t id = 0;
  int32_t r = ReceiveBlock(data, length, &id);
  if (transId) *transId = r == TRANS_OK ? id : 0;
  return r;
}

int32_t CTransportPAD::SendCommand(void* request, uint32_t length, void** reply,
                                   uint32_t* replyLength) {
  KeepAliveHold hold(*this);
  *reply = nullptr;
  *replyLength = 0;
  if (length > kMaxBlock) return TRANS_ERR_TOO_BIG;
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;

  if (m_bLastTransId % m_thresholds.packetThreshold == 0 && ErrorCheck()) {
    uint8_t id = NextTransactionId();
    Log(kDebugTransactionIds, "CmdTransID(RenegotiateCmd) = %d", id);
    int32_t r = Renegotiate(id);
    if (r != TRANS_OK) return r;
  }
  uint8_t commandId = NextTransactionId();
  Log(kDebugTransactionIds, "CmdTransID = %d", commandId);

  // The busy counter is let go while renegotiating: its poll and exchange
  // steps refuse to run on a busy transport.
  BusyScope busy(*this);
  // Each pass sends the whole request again under a fresh id, and ReceiveBlock then skips
  // fragments that still carry the id of an earlier pass.
  for (;;) {
    uint8_t sendId = NextTransactionId();
    int32_t r = SendBlock(request, length, sendId);
    if (r == TRANS_OK) {
      uint8_t id = sendId;
      r = ReceiveBlock(reply, replyLength, &id);
    }
    if (r != TRANS_ERR_RENEGOTIATE) return r;
    busy.Release();
    r = Renegotiate(NextTransactionId());
    if (r != TRANS_OK) return r;
    busy.Hold();
  }
}

// Needs protocol 1.2 or later: 1.1 fails, 1.2 and 2.0 pass.
bool CTransportPAD::RenegotiationCondition() {
  // A modem's line speed is not the port's: only the cradle renegotiates.
  if (m_bKind != kDirect || !m_port) return false;
  bool version =
      m_wakeup.versionMajor > 1 || (m_wakeup.versionMajor == 1 && m_wakeup.versionMinor >= 2);
  uint32_t current = m_port->GetSpeed();
  // At the bottom of the ladder there is no lower speed to go to.
  return version && static_cast<int64_t>(current) > m_thresholds.baudThreshold &&
         m_port->NextSpeed(1) < current;
}

bool CTransportPAD::ErrorCheck() {
  if (!RenegotiationCondition()) return false;
  if (GetDebugLevel() & kDebugTransactionIds) {
    LogWriteLine("Checking errors...", kLogPlain, 0);
    return true;
  }
  // The sum must exceed the threshold: with 5, errors of 3 + 2 do nothing and 3 + 3 renegotiate.
  // The counters are cleared either way, so a check judges only the errors since the last one.
  bool renegotiate = m_lErrRetriesSent + m_lErrRetriesRecvd > m_thresholds.retryErrorThreshold;
  m_lErrRetriesSent = m_lErrRetriesRecvd = m_lErrNoAck = m_lErrCRC = 0;
  return renegotiate;
}

// Tells the handheld, drops to 9600 and polls for a new wakeup, then agrees on the next lower
// speed. The caller must have let go of the busy counter, or PollConnection refuses each time.
int32_t CTransportPAD::Renegotiate(uint8_t transId) {
  const uint16_t savedState = m_wLinkState.load();
  const int32_t savedRetries = m_nRetries;
  const uint32_t savedBase = m_ulBaseReceiveWaitMs, savedCurrent = m_ulCurReceiveWaitMs;
  // PollConnection sets its own retries and waits, so the saved ones are put back after an
  // exchange as well as at the end.
  auto restoreWaits = [&] {
    m_nRetries = savedRetries;
    m_ulBaseReceiveWaitMs = savedBase;
    m_ulCurReceiveWaitMs = savedCurrent;
  };
  m_ulBaseReceiveWaitMs = m_ulCurReceiveWaitMs = m_timings.receiveWaitMs;
  m_nRetries = kRenegotiationRetries;

  SendFragment(FRAG_RENEGOTIATE, FRAG_FLAG_FIRST | FRAG_FLAG_LAST, 0, nullptr, 0, transId);
  // Read before the port drops to 9600, because NextSpeed counts from the speed the port has now.
  const uint32_t lower = m_port ? m_port->NextSpeed(1) : kRenegotiationSpeed;
  int32_t result = SetPortSpeed(kRenegotiationSpeed);
  if (result == TRANS_OK) {
    result = TRANS_ERR_LINK;
    const uint64_t start = Now();
    const uint32_t window = m_ulCurReceiveWaitMs;
    while (Now() - start < window) {
      // PollConnection works only while listening, and StopListen below clears the flag, so each
      // pass sets it again.
      SetState(kListening);
      if (PollConnection() == TRANS_OK) {
        StopListen();
        result = CompleteExchange(lower);
        restoreWaits();
        // A link error goes back to polling for another wakeup while the window lasts; success or
        // another error ends the loop.
        if (result != TRANS_ERR_LINK) break;
        continue;
      }
      DrainMessageQueue();
      Sleep(m_timings.renegotiationPollMs);
    }
  }
  restoreWaits();
  m_wLinkState.store(savedState);
  // A link that was lost on the way stays lost.
  if (result != TRANS_OK) ClearState(kConnected);
  return result;
}

int32_t CTransportPAD::CompleteExchange(uint32_t speed) {
  int32_t r = ExchangeConnectRecord(speed);
  if (r != TRANS_OK) return r;
  SetState(kConnected);
  ClearCounters();
  return TRANS_OK;
}
