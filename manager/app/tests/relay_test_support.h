// A session whose handheld asks to be relayed to its primary PC, and a
// scripted primary PC behind the relay's network transport: the command
// blocks it sends, what came back, and every buffer it lent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/app/tests/session_test_support.h"
#include "shared/packet_buffer.h"
#include "tests/support/linkless_transport.h"

namespace apptest {

using handheld::Bytes;

// The primary PC as a script: what it sends, what it saw. It outlives the
// relay's transport, which the app deletes.
struct PrimaryScript {
  struct Block {
    uint16_t transId = 0;
    Bytes data;
    int32_t error = 0;  // nonzero: this receive fails so
  };

  // How many of the lent command blocks came back.
  size_t Returned() const {
    size_t n = 0;
    for (const auto& w : witnesses)
      if (w->m_pFreeCache != nullptr && w->m_pFreeCache == w->m_pRecvCache) ++n;
    return n;
  }
  size_t Lent() const { return witnesses.size(); }

  // What the test sets.
  int32_t resetResult = 0;
  int32_t connectResult = 0;
  std::string answeredBy = "10.1.2.3";
  std::deque<Block> script;
  int32_t endResult = TRANS_ERR_LINK;  // once the script is used up
  size_t sendFailsAt = 0;              // the n-th reply passed back fails (from 1)
  int32_t sendError = TRANS_ERR_LINK;
  bool lendEmpty = false;  // an empty block comes in a buffer of its own
  std::function<void()> onConnect;
  std::function<void(int)> onReceive;  // before the n-th receive (from 0)

  // What it saw.
  int made = 0, deleted = 0;
  int connects = 0, disconnects = 0, cancels = 0, received = 0;
  int cradleFlag = -1;
  HostInfoType asked{};
  std::vector<Block> sentBack;
  // Each block is lent as a transport's cache is, by an owner of its own, so
  // that giving it back shows on that owner.
  std::vector<std::unique_ptr<testsupport::LinklessTransport>> witnesses;
};

// The relaying PC's connection to the primary PC, played by the script.
class ScriptedPrimary : public testsupport::LinklessTransport {
 public:
  explicit ScriptedPrimary(PrimaryScript& s) : LinklessTransport(TRANS_ATTR_REMOTE), s_(s) {
    ++s_.made;
  }
  ~ScriptedPrimary() override { ++s_.deleted; }

  int32_t Reset() override { return s_.resetResult; }
  int32_t ConnectToHost(int directCradle, HostInfoType* host) override {
    ++s_.connects;
    s_.cradleFlag = directCradle;
    s_.asked = *host;
    if (s_.onConnect) s_.onConnect();
    // As the resolver does: the address of whoever answered.
    std::snprintf(host->address, sizeof host->address, "%s", s_.answeredBy.c_str());
    return s_.connectResult;
  }
  int32_t Disconnect() override {
    ++s_.disconnects;
    return 0;
  }
  int32_t RecvDataBlock(uint16_t* transId, void** data, uint32_t* length) override {
    if (s_.onReceive) s_.onReceive(s_.received);
    ++s_.received;
    if (s_.script.empty()) return s_.endResult;
    PrimaryScript::Block block = s_.script.front();
    s_.script.pop_front();
    if (block.error != 0) return block.error;
    *transId = block.transId;
    *length = static_cast<uint32_t>(block.data.size());
    *data = block.data.empty() && !s_.lendEmpty ? nullptr : LendWitnessed(block.data);
    return 0;
  }
  int32_t SendDataBlock(uint16_t transId, void* data, uint32_t length) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    s_.sentBack.push_back({transId, Bytes(bytes, bytes + length), 0});
    if (s_.sendFailsAt != 0 && s_.sentBack.size() == s_.sendFailsAt) return s_.sendError;
    return 0;
  }
  int32_t ForwardCancelRequest() override {
    ++s_.cancels;
    return 0;
  }

 private:
  void* LendWitnessed(const Bytes& bytes) {
    auto witness = std::make_unique<testsupport::LinklessTransport>();
    void* data = PacketAlloc(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    PacketHead(data)->owner = witness.get();
    witness->m_pRecvCache = data;
    s_.witnesses.push_back(std::move(witness));
    return data;
  }
  PrimaryScript& s_;
};

// The handheld in the cradle of this PC, set up for Ferrylink to a primary PC
// that is not this one; nobody has an account for it here.
class RelayTest : public SessionTest {
 protected:
  static constexpr uint32_t kNetFeature = 0x6E65746C;  // 'netl'

  void SetUp() override {
    SessionTest::SetUp();
    GiveNetworkSetup(model);
  }
  static void GiveNetworkSetup(handheld::Model& m) {
    m.features[{kNetFeature, 0}] = 1;
    handheld::Database netSync;
    netSync.name = "NetSync";
    netSync.type = 0x7464616C;     // 'tdal'
    netSync.creator = 0x74646370;  // 'tdcp'
    m.AddDatabase(netSync);
    m.netSync.ferrylink = 1;
    m.netSync.hostName = "primary.example.net";
    m.netSync.address = "10.1.2.3";
    m.netSync.subnetMask = "255.255.255.0";
  }

  // The app with the direct and the network kind on; the relay's transports
  // play `primary`.
  void StartRelayingApp() {
    factory_.network = nullptr;  // the app's own listener is a plain fake
    StartApp({}, /*local=*/true, /*network=*/true);
    factory_.network = [this]() -> CTransportBase* {
      if (noTransport) return nullptr;
      return new ScriptedPrimary(primary);
    };
  }
  // One tick with the cradle's handheld waiting.
  void Tick() {
    Direct()->pending = true;
    app_->OnPollTimer(0);
  }
  // How many commands of each id the handheld received.
  size_t Received(uint8_t command) const {
    size_t n = 0;
    for (const Bytes& r : layer.Requests())
      if (!r.empty() && r[0] == command) ++n;
    return n;
  }

  PrimaryScript primary;
  bool noTransport = false;  // the relay's transport cannot be made
};

// Hand-built command blocks as a primary PC's sync library sends them.
inline Bytes ReadUserCommand() {
  return {0x10, 0x00};
}
inline Bytes EndOfSyncCommand(uint8_t status) {
  return {0x2F, 0x01, 0x20, 0x02, 0x00, status};
}
inline Bytes AddLogCommand(const std::string& text) {
  Bytes b(6 + text.size() + 1, 0);
  const uint8_t head[] = {0x2A, 0x01, 0xA0, 0x00, 0x00, static_cast<uint8_t>(text.size() + 1)};
  std::copy(std::begin(head), std::end(head), b.begin());
  std::copy(text.begin(), text.end(), b.begin() + 6);
  return b;
}

}  // namespace apptest
