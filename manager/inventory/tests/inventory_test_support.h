// The inventory's tests: a session on the simulated handheld in this process,
// databases added to its model, and the log lines captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "manager/inventory/handheld_db_inventory.h"
#include "platform/msgloop/message_loop.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace inventorytest {

using handheld::Bytes;
using handheld::Database;
using handheld::Fault;
using handheld::Model;
using inventory::CDbGroup;
using inventory::CHandheldDbInventory;
using inventory::InventoryHost;

inline constexpr uint32_t kAppl = 0x6170706C;  // 'appl'
inline constexpr uint32_t kData = 0x44415441;  // 'DATA'
inline constexpr uint32_t kMemo = 0x6D656D6F;  // 'memo'
inline constexpr uint32_t kAddr = 0x61646472;  // 'addr'
inline constexpr uint32_t kDate = 0x64617465;  // 'date'
inline constexpr uint16_t kBackup = 0x0008;
inline constexpr uint8_t kNoSync = 0x80;  // misc-flags bit 7

inline Database Db(std::string name, uint32_t type, uint32_t creator, bool inRom = false,
                   uint16_t attributes = 0, uint8_t miscFlags = 0) {
  Database db;
  db.name = std::move(name);
  db.type = type;
  db.creator = creator;
  db.inRom = inRom;
  db.attributes = attributes;
  db.miscFlags = miscFlags;
  return db;
}

class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    platform::MessageLoop::Current().SetClock(&clock);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
    host.flashRom = [this] { return flash; };
    host.verbose = [this] { return verbose; };
  }
  void TearDown() override {
    SyncDeInit();
    tdlog::SetCaptureHook({});
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  // Opens the session; commands counted from here on are the inventory's.
  void Start() {
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& request) { return Answer(request); }, &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
    atStart = layer.CommandsReceived();
    sentAtStart = transport->sent.size();
    log.clear();
  }
  // A fault on the n-th command after Start.
  void FaultAt(Fault fault) {
    fault.command += atStart;
    layer.AddFault(fault);
  }
  // The requests sent after Start with this command byte.
  size_t Sent(uint8_t command) const {
    size_t n = 0;
    for (size_t i = sentAtStart; i < transport->sent.size(); ++i) {
      if (!transport->sent[i].empty() && transport->sent[i][0] == command) ++n;
    }
    return n;
  }
  // A session on the handheld, its list read into a fresh inventory.
  CHandheldDbInventory& ReadInventory() {
    Start();
    inv = std::make_unique<CHandheldDbInventory>(host);
    EXPECT_EQ(inv->ReadList(), 0);
    return *inv;
  }
  CHandheldDbInventory& Grouped() {
    ReadInventory();
    EXPECT_TRUE(inv->GroupByApplication());
    return *inv;
  }
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const tdlog::Line& l : log) texts.push_back(l.text);
    return texts;
  }
  // The names of a group's databases, in its order.
  static std::vector<std::string> Names(const CDbGroup* group) {
    std::vector<std::string> names;
    if (group == nullptr) return names;
    for (const DatabaseListEntry* e : group->Entries()) names.emplace_back(e->name);
    return names;
  }

  // Answers from the simulated handheld; tests may put a step in between.
  std::function<handheld::Answer(const Bytes&)> answer;
  handheld::Answer Answer(const Bytes& request) {
    return answer ? answer(request) : layer.Handle(request);
  }

  testsupport::TempHome home;
  testsupport::FakeClock clock;
  std::vector<tdlog::Line> log;
  Model model;
  handheld::CommandLayer layer{model};
  std::unique_ptr<testsupport::InProcessTransport> transport;
  uint32_t atStart = 0;
  size_t sentAtStart = 0;
  bool flash = false, verbose = false;
  InventoryHost host;
  std::unique_ptr<CHandheldDbInventory> inv;
};

}  // namespace inventorytest
