// What the sync library's tests share: hand-built reply blocks, a transport
// whose handheld lives in this process, a fake process clock, captured log
// lines, and a fixture that opens a session on a scripted handheld.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "shared/packet_buffer.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/support/linkless_transport.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/transport_base.h"

#if defined(__SANITIZE_ADDRESS__)
#define SYNCTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYNCTEST_ASAN 1
#endif
#endif
#ifdef SYNCTEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace synctest {

using handheld::Bytes;

// A received block as a transport lends it: a PacketBuffer of exactly its
// size. Under the address sanitizer the guard bytes behind it are poisoned,
// so that a read one byte past the block is caught.
inline void* Lend(const Bytes& block) {
  void* data = PacketAlloc(static_cast<uint32_t>(block.size()));
  if (!block.empty()) std::memcpy(data, block.data(), block.size());
#ifdef SYNCTEST_ASAN
  ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(data) + block.size(), kPacketGuardSize);
#endif
  return data;
}

inline Bytes BE16(uint16_t v) {
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes BE32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes Text(const std::string& s, bool withNul) {
  Bytes b(s.begin(), s.end());
  if (withNul) b.push_back(0);
  return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One argument of a hand-built reply: short {id, length 1} or long {id | 0x80,
// 0, length 2}, each starting at an even offset.
struct Arg {
  uint8_t id;
  Bytes data;
  bool isLong = false;
};
inline Bytes ReplyBlock(uint8_t command, uint16_t error, const std::vector<Arg>& args) {
  Bytes out =
      Cat({{static_cast<uint8_t>(command | 0x80), static_cast<uint8_t>(args.size())}, BE16(error)});
  for (const Arg& a : args) {
    if (out.size() % 2 != 0) out.push_back(0);
    if (a.isLong) {
      out = Cat({out,
                 {static_cast<uint8_t>(a.id | 0x80), 0},
                 BE16(static_cast<uint16_t>(a.data.size()))});
    } else {
      out = Cat({out, {a.id, static_cast<uint8_t>(a.data.size())}});
    }
    out = Cat({out, a.data});
  }
  return out;
}
inline Bytes Ok(uint8_t command) {
  return ReplyBlock(command, 0, {});
}

// The system information of an OS 3.5 handheld with product id "abc" and the
// compatibility argument.
inline Bytes SysInfoReply(uint32_t romVersion = 0x03503000, bool withCompat = true,
                          const Bytes& productId = Text("abc", false)) {
  std::vector<Arg> args{{0x20, Cat({BE32(romVersion),
                                    BE32(0x11223344),
                                    {0x00, static_cast<uint8_t>(productId.size())},
                                    productId})}};
  if (withCompat) {
    args.push_back({0x21, Cat({BE16(1), BE16(2), BE16(3), BE16(1), BE32(0xFFE1)})});
  }
  return ReplyBlock(0x12, 0, args);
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
  explicit InProcessTransport(Answerer answer, FakeClock* clock = nullptr)
      : answer_(std::move(answer)), clock_(clock) {}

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

// Answers ReadSysInfo with sysInfo, every other command with the next queued
// reply, or a plain success when none is queued.
struct ScriptedHandheld {
  Bytes sysInfo = SysInfoReply();
  std::deque<Bytes> replies;
  uint32_t delayMs = 0;  // how long every answer takes
  handheld::Answer operator()(const Bytes& request) {
    handheld::Answer answer;
    answer.delayMs = delayMs;
    if (!request.empty() && request[0] == 0x12) {
      answer.reply = sysInfo;
    } else if (!replies.empty()) {
      answer.reply = replies.front();
      replies.pop_front();
    } else {
      answer.reply = Ok(request.empty() ? 0 : request[0]);
    }
    return answer;
  }
};

// A private home, the fake clock on this thread's loop, the log captured, and
// helpers to open a session on a scripted handheld or on the simulated one.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MessageLoop::Current().SetClock(&clock);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
  }
  void TearDown() override {
    SyncDeInit();
    SetDebugLevel(0);
    tdlog::SetCaptureHook({});
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  // A session on the scripted handheld; the result of SyncInit.
  SyncResult StartScripted(uint32_t debugLevel = 0) {
    SetDebugLevel(debugLevel);
    transport =
        std::make_unique<InProcessTransport>([this](const Bytes& r) { return script(r); }, &clock);
    return SyncInit(transport.get());
  }
  // A session on the simulated handheld with this model.
  SyncResult StartSimulated(uint32_t debugLevel = 0) {
    SetDebugLevel(debugLevel);
    transport = std::make_unique<InProcessTransport>(
        [this](const Bytes& r) { return layer.Handle(r); }, &clock);
    return SyncInit(transport.get());
  }
  // What the library sent last.
  const Bytes& LastSent() const { return transport->sent.back(); }
  size_t SentCount() const { return transport->sent.size(); }
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const tdlog::Line& l : log) texts.push_back(l.text);
    return texts;
  }

  testsupport::TempHome home;
  FakeClock clock;
  std::vector<tdlog::Line> log;
  ScriptedHandheld script;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  std::unique_ptr<InProcessTransport> transport;
};

// A session already open on the scripted handheld, with dates in UTC.
class ScriptedSyncTest : public SyncTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    SyncTest::SetUp();
    ASSERT_EQ(StartScripted(), 0);
  }
  void Queue(Bytes reply) { script.replies.push_back(std::move(reply)); }
};

}  // namespace synctest
