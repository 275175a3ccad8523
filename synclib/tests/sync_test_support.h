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
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/transport_base.h"

namespace synctest {

using handheld::Bytes;
using testsupport::FakeClock;
using testsupport::InProcessTransport;
using testsupport::Lend;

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
