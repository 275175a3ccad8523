// A transport with no link under it: every operation succeeds at once. Tests
// derive from it and override what they exercise (usually SendCommand).
#pragma once

#include <atomic>

#include "transport/transport_base.h"

namespace testsupport {

class LinklessTransport : public CTransportBase {
 public:
  explicit LinklessTransport(uint32_t attributes = TRANS_ATTR_CRADLE)
      : CTransportBase(attributes) {}
  ~LinklessTransport() override { StopKeepAlive(); }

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

  std::atomic<int> ticks{0};
};

}  // namespace testsupport
