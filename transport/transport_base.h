// The abstract transport through which the manager and the sync library hold
// every link: the serial cradle, the modem line and TCP.
#pragma once

#include <cstdint>

#include "host_info.h"
#include "trans_error.h"

typedef void (*TransLogFunc)(const char* text, int value);

inline constexpr uint32_t TRANS_ATTR_REMOTE = 0x80000000u;
inline constexpr uint32_t TRANS_ATTR_CRADLE = 0x40000000u;
inline constexpr uint32_t kReceiveCacheSize = 5120;

class CTransportBase {
 public:
  // Virtual operations, in this order.
  virtual void KeepAlive() = 0;  // the timer tick: send the link's keep-alive
  // Every derived destructor stops the keep-alive first: a tick must not
  // reach a part of the transport that is already gone.
  virtual ~CTransportBase();
  virtual int32_t Reset() = 0;
  virtual int32_t StartListen() = 0;
  virtual int32_t StopListen() = 0;
  virtual int32_t PollConnection() = 0;  // 0 pending, 0x2005 none
  virtual int32_t EstablishConnection() = 0;
  virtual int32_t ConnectToHost(int directCradle, HostInfoType* host) = 0;
  virtual int32_t Disconnect() = 0;
  virtual int32_t SendDataBlock(uint16_t transId, void* data, uint32_t length) = 0;
  virtual int32_t RecvDataBlock(uint16_t* transId, void** data, uint32_t* length) = 0;
  virtual int32_t SendCommand(void* request, uint32_t length, void** reply,
                              uint32_t* replyLength) = 0;
  virtual uint32_t MaxBlockSize() = 0;
  virtual int32_t ForwardCancelRequest();
  virtual int IsCancelPending();
  virtual int IsSerialConnectionPending();

  uint32_t GetAttributes();
  char* GetLastErrorString();  // never null
  void SetLogFunc(TransLogFunc callback, int value);
  int32_t SetRecvTOutOverride(int32_t seconds);  // returns the previous value

  // Shared routines of the concrete transports (public for their tests).
  void* AllocReceiveBuffer(uint32_t size);  // null on allocation failure
  uint8_t NextTransactionId();
  void SetLastErrorText(const char* text);
  void LogToCallback(int value, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void StartKeepAlive(uint32_t seconds);
  void StartKeepAliveMs(uint32_t periodMs);  // tests run the links on a faster clock
  void StopKeepAlive();
  void SuspendKeepAlive();
  void ResumeKeepAlive();

  // Keeps this transport's keep-alive tick out for a scope: once constructed,
  // no tick of this transport runs until it ends, since the timer service
  // calls ticks under the lock that a suspend takes. Every operation opens
  // with one (or with StopKeepAlive), so a tick only ever meets an idle
  // transport. At its end it resumes only the slot it suspended: a slot
  // stopped or armed anew meanwhile is left as it is.
  class KeepAliveHold {
   public:
    explicit KeepAliveHold(CTransportBase& transport);
    ~KeepAliveHold();
    KeepAliveHold(const KeepAliveHold&) = delete;
    KeepAliveHold& operator=(const KeepAliveHold&) = delete;

   private:
    CTransportBase& t_;
    uint32_t arming_ = 0;  // the arming it suspended; 0 = none
  };

  // Given back by TransReturnRcvBuf: this buffer becomes the free cache.
  void TakeBackReceiveBuffer(void* data);

  CTransportBase(const CTransportBase&) = delete;
  CTransportBase& operator=(const CTransportBase&) = delete;

 protected:
  explicit CTransportBase(uint32_t attributes);

 public:
  // Members, in declaration order.
  char m_szErrorText[256] = {};
  void* m_pRecvCache = nullptr;
  void* m_pFreeCache = nullptr;
  int m_bKeepAliveArmed = 0;
  int m_nKeepAliveTimerId = 0;
  int32_t m_lRecvTOutOverride = 0;
  TransLogFunc m_pLogFunc = nullptr;
  uint32_t m_ulAttributes = 0;
  uint8_t m_bLastTransId = 1;
  int m_nLogFuncArg = 0;
  int32_t m_lErrRetriesSent = 0;
  int32_t m_lErrRetriesRecvd = 0;
  int32_t m_lErrNoAck = 0;
  int32_t m_lErrCRC = 0;
  int32_t m_lErrTimeouts = 0;
  int32_t m_lTotalBytesSent = 0;
  int32_t m_lTotalBytesRecvd = 0;
  // Counts the keep-alive armings, so that a hold can tell its slot from a later one.
  uint32_t m_ulKeepAliveArming = 0;
};

// CRC-16/XMODEM (polynomial 0x1021, MSB first, no reflection, no final XOR).
uint16_t Crc16(const void* data, uint32_t length, uint16_t start);
// 8-bit sum added to start, carries dropped.
uint8_t Sum8(uint8_t start, const void* data, uint32_t length);
// Dispatches waiting messages of the calling thread, at most 101; returns 0.
int32_t DrainMessageQueue();
