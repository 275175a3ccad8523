// A transport with no link, for testing what every transport shares.
#pragma once

#include <atomic>

#include "transport/transport_base.h"

// Every operation succeeds without doing anything, except PollConnection, which reports a link
// error. RecvDataBlock leaves its output arguments unset.
class FakeTransport : public CTransportBase {
 public:
  FakeTransport() : CTransportBase(TRANS_ATTR_CRADLE) {}
  // Stops the ticks while this part of the object still exists; the base destructor would run
  // after ticks is gone.
  ~FakeTransport() override { StopKeepAlive(); }

  void KeepAlive() override { ++ticks; }
  int32_t Reset() override { return 0; }
  int32_t StartListen() override { return 0; }
  int32_t StopListen() override { return 0; }
  int32_t PollConnection() override { return TRANS_ERR_LINK; }
  int32_t EstablishConnection() override { return 0; }
  int32_t ConnectToHost(int, HostInfoType*) override { return 0; }
  int32_t Disconnect() override { return 0; }
  int32_t SendDataBlock(uint16_t, void*, uint32_t) override { return 0; }
  int32_t RecvDataBlock(uint16_t*, void**, uint32_t*) override { return 0; }
  int32_t SendCommand(void*, uint32_t, void**, uint32_t*) override { return 0; }
  uint32_t MaxBlockSize() override { return 0xFFFF; }

  // Atomic because the timer's worker thread counts while the test reads.
  std::atomic<int> ticks{0};
};
