// A transport whose handheld lives in this process: each command block goes
// to an answering function (the simulated handheld's command layer, or a
// script), and the reply is lent as a real link lends it. Also a fake clock
// for the thread's message loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "shared/packet_buffer.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/support/linkless_transport.h"
#include "transport/transport_base.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_ASAN 1
#endif
#endif
#ifdef TESTSUPPORT_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace testsupport {

using handheld::Bytes;

// A received block as a transport lends it: a PacketBuffer of exactly its
// size. Under the address sanitizer the guard bytes behind it are poisoned,
// so that a read one byte past the block is caught.
inline void* Lend(const Bytes& block) {
  void* data = PacketAlloc(static_cast<uint32_t>(block.size()));
  if (!block.empty()) std::memcpy(data, block.data(), block.size());
#ifdef TESTSUPPORT_ASAN
  ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(data) + block.size(), kPacketGuardSize);
#endif
  return data;
}

class FakeClock : public platform::Clock {
 public:
  uint64_t NowMs() override { return now; }
  void Advance(uint64_t ms) { now += ms; }
  uint64_t now = 100000;
};

// SendCommand hands the request to the answering function and lends the reply
// through AllocReceiveBuffer, as a real link does.
class InProcessTransport : public testsupport::LinklessTransport {
 public:
  using Answerer = std::function<handheld::Answer(const Bytes&)>;
  explicit InProcessTransport(Answerer answer, FakeClock* clock = nullptr,
                              uint32_t attributes = TRANS_ATTR_CRADLE)
      : LinklessTransport(attributes), answer_(std::move(answer)), clock_(clock) {}

  int32_t SendCommand(void* request, uint32_t length, void** reply,
                      uint32_t* replyLength) override {
    const auto* bytes = static_cast<const uint8_t*>(request);
    sent.emplace_back(bytes, bytes + length);
    overrides.push_back(SetRecvTOutOverride(0));  // taken, as a real link takes it
    if (failWith != 0) return failWith;
    handheld::Answer answer = answer_(sent.back());
    if (clock_ != nullptr) clock_->Advance(answer.delayMs);
    if (answer.dropLink) return TRANS_ERR_LINK;
    void* buffer;
    if (exactBuffers) {
      buffer = Lend(answer.reply);
    } else {
      buffer = AllocReceiveBuffer(static_cast<uint32_t>(answer.reply.size()));
      if (buffer == nullptr) return TRANS_ERR_NO_BUFFER;
      if (!answer.reply.empty()) std::memcpy(buffer, answer.reply.data(), answer.reply.size());
    }
    *reply = buffer;
    *replyLength = static_cast<uint32_t>(answer.reply.size());
    return 0;
  }

  std::vector<Bytes> sent;         // every request, in order
  std::vector<int32_t> overrides;  // the receive time-out override at each send
  int32_t failWith = 0;            // a transport error for every exchange from now on
  bool exactBuffers = false;       // lend each reply in a buffer of exactly its size

 private:
  Answerer answer_;
  FakeClock* clock_;
};

}  // namespace testsupport
