/*
 * Holds what the transports share: a reusable receive buffer, the last error text, the log
 * callback, transaction numbers and the keep-alive timer. A receive buffer is lent out by
 * AllocReceiveBuffer and comes back through TransReturnRcvBuf, which finds the transport by the
 * owner in the packet head. The keep-alive occupies a slot of the timer service, whose worker
 * thread calls back into the transport, so the slot has to be gone before the object is.
 */
#include "transport/transport_base.h"

#include <cstdarg>
#include <cstring>

#include "platform/msgloop/message_loop.h"
#include "platform/text/format.h"
#include "shared/packet_buffer.h"
#include "transport/linkserv.h"
#include "transport/timer_service.h"

namespace {

// Runs on the timer's worker thread with the service lock held, so a slow KeepAlive delays the
// other slots and any thread that adds or removes a timer.
void KeepAliveTick(int /*kind*/, int /*slotId*/, void* userData, int /*reason*/) {
  static_cast<CTransportBase*>(userData)->KeepAlive();
}

}  // namespace

CTransportBase::CTransportBase(uint32_t attributes) : m_ulAttributes(attributes) {}

CTransportBase::~CTransportBase() {
  // The derived transports stop it before their members go; a tick now would
  // meet a transport without its KeepAlive.
  StopKeepAlive();
  if (m_pRecvCache != nullptr) {
    if (m_pFreeCache == m_pRecvCache) {
      PacketFree(m_pRecvCache);
    } else {
      // Lent out: its holder's TransReturnRcvBuf frees it later.
      PacketHead(m_pRecvCache)->owner = nullptr;
    }
  }
  m_pRecvCache = m_pFreeCache = nullptr;
}

int32_t CTransportBase::ForwardCancelRequest() {
  return 0;
}
int CTransportBase::IsCancelPending() {
  return 0;
}
int CTransportBase::IsSerialConnectionPending() {
  return 0;
}

uint32_t CTransportBase::GetAttributes() {
  return m_ulAttributes;
}
char* CTransportBase::GetLastErrorString() {
  return m_szErrorText;
}

void CTransportBase::SetLogFunc(TransLogFunc callback, int value) {
  m_pLogFunc = callback;
  m_nLogFuncArg = value;
}

// Returns the previous value, so a caller can put it back afterwards.
int32_t CTransportBase::SetRecvTOutOverride(int32_t seconds) {
  int32_t previous = m_lRecvTOutOverride;
  m_lRecvTOutOverride = seconds;
  return previous;
}

void* CTransportBase::AllocReceiveBuffer(uint32_t size) {
  // Larger buffers bypass the cache and get no owner here; smaller requests get the full cache
  // size, so that the buffer fits the next one too.
  if (size > kReceiveCacheSize) return PacketAlloc(size);
  if (m_pFreeCache != nullptr) {
    void* lent = m_pFreeCache;
    m_pFreeCache = nullptr;
    return lent;
  }
  void* fresh = PacketAlloc(kReceiveCacheSize);
  if (fresh == nullptr) return nullptr;
  PacketHead(fresh)->owner = this;
  // The old cache is still lent out at this point. Without an owner it is freed on return instead
  // of coming back here. This follows the null check, so a failed allocation leaves the old cache
  // in place.
  if (m_pRecvCache != nullptr) PacketHead(m_pRecvCache)->owner = nullptr;
  m_pRecvCache = fresh;
  m_pFreeCache = nullptr;
  return fresh;
}

void CTransportBase::TakeBackReceiveBuffer(void* data) {
  if (data != m_pRecvCache) {
    // Only the current cache carries an owner; anything else is not ours.
    PacketFree(data);
    return;
  }
  m_pFreeCache = data;
}

// Runs from 1 to 254 and then starts at 1 again; 0 and 255 are not handed out.
uint8_t CTransportBase::NextTransactionId() {
  m_bLastTransId = m_bLastTransId < 254 ? static_cast<uint8_t>(m_bLastTransId + 1) : 1;
  return m_bLastTransId;
}

void CTransportBase::SetLastErrorText(const char* text) {
  std::strncpy(m_szErrorText, text != nullptr ? text : "", sizeof m_szErrorText - 1);
  // strncpy writes no terminator when the text fills the space, so the last byte is set here and
  // longer texts are cut.
  m_szErrorText[sizeof m_szErrorText - 1] = '\0';
}

void CTransportBase::LogToCallback(int value, const char* format, ...) {
  if (m_pLogFunc == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text = platform::FormatPrintfV(format, args);
  va_end(args);
  // The text lives only until this call returns, so a callback that keeps it must copy it.
  m_pLogFunc(text.c_str(), value);
}

void CTransportBase::StartKeepAlive(uint32_t seconds) {
  StartKeepAliveMs(seconds * 1000);
}

void CTransportBase::StartKeepAliveMs(uint32_t periodMs) {
  if (m_bKeepAliveArmed) return;
  int kind = linkserv::TimerKind();
  int id = timersvc::AddTimer(kind, KeepAliveTick, periodMs, this);
  if (id == 0) return;
  m_bKeepAliveArmed = 1;
  m_nKeepAliveTimerId = id;
  // Numbers each arming so that a KeepAliveHold can tell a restarted timer from the one it
  // suspended. 0 is skipped on overflow because it means "nothing held" there.
  if (++m_ulKeepAliveArming == 0) m_ulKeepAliveArming = 1;
  timersvc::ResumeTimer(kind, id);  // a new slot starts suspended once
}

void CTransportBase::StopKeepAlive() {
  if (!m_bKeepAliveArmed) return;
  // RemoveTimer takes the service lock, so while the service runs it waits for a tick in progress
  // on another thread.
  timersvc::RemoveTimer(linkserv::TimerKind(), m_nKeepAliveTimerId);
  m_nKeepAliveTimerId = 0;
  m_bKeepAliveArmed = 0;
}

void CTransportBase::SuspendKeepAlive() {
  if (m_bKeepAliveArmed) timersvc::SuspendTimer(linkserv::TimerKind(), m_nKeepAliveTimerId);
}

void CTransportBase::ResumeKeepAlive() {
  if (m_bKeepAliveArmed) timersvc::ResumeTimer(linkserv::TimerKind(), m_nKeepAliveTimerId);
}

// Remembers the arming only if the suspend worked, so the destructor resumes exactly what was
// suspended here.
CTransportBase::KeepAliveHold::KeepAliveHold(CTransportBase& transport) : t_(transport) {
  if (t_.m_bKeepAliveArmed &&
      timersvc::SuspendTimer(linkserv::TimerKind(), t_.m_nKeepAliveTimerId) == 0)
    arming_ = t_.m_ulKeepAliveArming;
}

CTransportBase::KeepAliveHold::~KeepAliveHold() {
  // If the keep-alive was stopped and started in between, say from arming 3 to 4, the new slot is
  // left alone; a stray resume could cancel someone else's suspend.
  if (arming_ != 0 && t_.m_bKeepAliveArmed && t_.m_ulKeepAliveArming == arming_)
    timersvc::ResumeTimer(linkserv::TimerKind(), t_.m_nKeepAliveTimerId);
}

int32_t DrainMessageQueue() {
  platform::MessageLoop::Current().Pump(101);
  return 0;
}
