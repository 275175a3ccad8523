// A whole sync session: libdbrelay.so over the network transport against the
// simulated handheld on loopback TCP, and the handheld's memory checked after.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/msgloop/message_loop.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using handheld::Bytes;
using handheld::Database;
using handheld::Record;

constexpr uint32_t kMemo = 0x6D656D6F;  // 'memo'
constexpr uint32_t kData = 0x44415441;  // 'DATA'
constexpr int kPatienceMs = 20000;

// Waits, pumping this thread's messages, until done() holds.
bool PumpUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::MessageLoop::Current().RunOnce(10);
  }
  return true;
}

class SyncOverTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    model.romVersion = 0x03503000;
    model.productId = {'v', 'o', 'r', 'n'};
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    model.password = {0x5A, 0xA5};
    Database memo;
    memo.name = "MemoDB";
    memo.type = kData;
    memo.creator = kMemo;
    memo.appBlock = Bytes(20, 0x11);
    memo.records = {Record{0x501, handheld::kAttrDirty, 1, {'o', 'n', 'e'}},
                    Record{0x502, 0, 1, {'t', 'w', 'o'}},
                    Record{0x503, handheld::kAttrDeleted, 0, {}}};
    model.AddDatabase(memo);
    Database old;
    old.name = "OldDB";
    model.AddDatabase(old);
    Database rom;
    rom.name = "System";
    rom.inRom = true;
    model.AddDatabase(rom);
  }

  // Listens on free ports, lets the handheld connect and runs the handshake.
  void Connect(handheld::TcpHandheldOptions options = {}) {
    linkserv::vnrp::SetPortForTest(0);
    listener.SetPortForTest(0);
    ASSERT_EQ(listener.StartListen(), 0);
    hh = std::make_unique<handheld::TcpHandheld>(layer.Handler(), options);
    ASSERT_TRUE(hh->ConnectTo("127.0.0.1", listener.ListenPort()));
    hh->Start();
    ASSERT_TRUE(PumpUntil([&] { return listener.PollConnection() == 0; }));
    ASSERT_EQ(listener.EstablishConnection(), 0);
  }

  void TearDown() override {
    SyncDeInit();
    listener.Disconnect();
    listener.StopListen();
    if (hh) report = hh->Join();
  }

  testsupport::TempHome home;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  CTransportTCP listener;
  std::unique_ptr<handheld::TcpHandheld> hh;
  handheld::TcpHandheldReport report;
};

HandheldRecordBlock RecordBlock(uint8_t handle, uint8_t* buffer, uint16_t size) {
  HandheldRecordBlock r{};
  r.handle = handle;
  r.bufferSize = size;
  r.buffer = buffer;
  return r;
}

TEST_F(SyncOverTcp, WholeSessionChangesTheHandheld) {
  Connect();
  ASSERT_EQ(SyncInit(&listener), 0);

  uint8_t productId[16] = {};
  SystemInfoBlock sys{};
  sys.productIdBufSize = sizeof productId;
  sys.productId = productId;
  ASSERT_EQ(SyncReadSystemInfo(&sys), 0);
  EXPECT_EQ(sys.productIdLength, 4);
  EXPECT_STREQ(reinterpret_cast<char*>(productId), "vorn");
  uint16_t minor = 0;
  EXPECT_EQ(SyncGetHHOSVersion(&minor), 3);
  EXPECT_EQ(minor, 5);

  UserIdentityBlock user{};
  ASSERT_EQ(SyncReadUserID(&user), 0);
  EXPECT_STREQ(user.userName, "Ann Smith");
  EXPECT_EQ(+user.userId, 0x1234u);
  EXPECT_EQ(+user.passwordLength, 2u);

  DatabaseListEntry list[8];
  int32_t count = 8;
  ASSERT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0].name, "MemoDB");
  EXPECT_STREQ(list[1].name, "OldDB");

  int32_t token = 0;
  ASSERT_EQ(SyncRegisterConduit(&token), 0);
  uint8_t memo = 0;
  ASSERT_EQ(SyncOpenDB("MemoDB", 0, &memo, 0xE0), 0);

  uint8_t buffer[64];
  HandheldRecordBlock byIndex = RecordBlock(memo, buffer, sizeof buffer);
  byIndex.index = 1;
  ASSERT_EQ(SyncReadRecordByIndex(&byIndex), 0);
  EXPECT_EQ(+byIndex.recordId, 0x502u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), byIndex.dataSize), "two");
  HandheldRecordBlock byId = RecordBlock(memo, buffer, sizeof buffer);
  byId.recordId = 0x501;
  ASSERT_EQ(SyncReadRecordById(&byId), 0);
  EXPECT_EQ(+byId.index, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), byId.dataSize), "one");
  HandheldRecordBlock modified = RecordBlock(memo, buffer, sizeof buffer);
  ASSERT_EQ(SyncReadNextModifiedRec(&modified), 0);
  EXPECT_EQ(+modified.recordId, 0x501u);
  EXPECT_EQ(+modified.attributes, 0x40);

  uint8_t text[] = {'n', 'e', 'w'};
  HandheldRecordBlock added = RecordBlock(memo, text, 0);
  added.dataSize = sizeof text;
  added.category = 2;
  ASSERT_EQ(SyncWriteRec(&added), 0);
  EXPECT_NE(+added.recordId, 0u);
  HandheldRecordBlock gone = RecordBlock(memo, nullptr, 0);
  gone.recordId = 0x502;
  ASSERT_EQ(SyncDeleteRec(&gone), 0);
  ASSERT_EQ(SyncPurgeDeletedRecs(memo), 0);

  uint8_t block[800];
  InfoBlockBuffer app{};
  app.bufferSize = sizeof block;
  app.buffer = block;
  ASSERT_EQ(SyncReadDBAppInfoBlock(memo, &app), 0);
  EXPECT_EQ(+app.blockSize, 20);
  block[0] = 0x99;
  ASSERT_EQ(SyncWriteDBAppInfoBlock(memo, &app), 0);
  ASSERT_EQ(SyncResetSyncFlags(memo), 0);
  ASSERT_EQ(SyncCloseDB(memo), 0);

  CreateDbBlock created{};
  created.creator = kMemo;
  created.type = kData;
  std::strcpy(created.name, "NewDB");
  ASSERT_EQ(SyncCreateDB(&created), 0);
  uint8_t one[] = {1};
  HandheldRecordBlock first = RecordBlock(created.handle, one, 0);
  first.dataSize = 1;
  ASSERT_EQ(SyncWriteRec(&first), 0);
  ASSERT_EQ(SyncCloseDB(created.handle), 0);
  ASSERT_EQ(SyncDeleteDB("OldDB", 0), 0);

  uint8_t prefData[] = {7, 7, 7};
  PreferenceBlock pref{};
  pref.creator = kMemo;
  pref.preferenceId = 1;
  pref.version = 4;
  pref.bufferSize = sizeof prefData;
  pref.buffer = prefData;
  ASSERT_EQ(SyncWriteAppPreference(&pref), 0);
  uint8_t prefBack[8] = {};
  pref.bytesWanted = sizeof prefBack;
  pref.bufferSize = sizeof prefBack;
  pref.buffer = prefBack;
  ASSERT_EQ(SyncReadAppPreference(&pref), 0);
  EXPECT_EQ(+pref.bytesCopied, 3);
  EXPECT_EQ(+pref.version, 4);

  NetSyncBlock net{};
  net.modifyFlags = kNetSyncWriteFerrylink | kNetSyncWriteHostName | kNetSyncWriteAddress;
  net.ferrylink = 1;
  std::strcpy(net.hostName, "desk.example");
  std::strcpy(net.hostAddress, "192.0.2.7");
  ASSERT_EQ(SyncWriteNetSyncInfo(&net), 0);

  ASSERT_EQ(SyncAddLogEntry("Memo synced\n"), 0);
  ASSERT_EQ(SyncAddLogEntry("OK"), 0);
  ASSERT_EQ(SyncUnRegisterConduit(token), 0);
  ASSERT_EQ(SyncEndOfSync(0), 0);
  ASSERT_EQ(SyncDeInit(), 0);
  listener.Disconnect();
  report = hh->Join();

  // What the handheld holds now.
  EXPECT_EQ(report.end, "desktop closed");
  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, 0);
  EXPECT_EQ(model.conduitsOpened, 1);
  EXPECT_EQ(model.log, "Memo synced\nOK");
  EXPECT_EQ(model.netSync.ferrylink, 1);
  EXPECT_EQ(model.netSync.hostName, "desk.example");
  EXPECT_EQ(model.netSync.address, "192.0.2.7");
  EXPECT_TRUE(model.open.empty());
  EXPECT_EQ(model.FindDatabase("OldDB", 0), nullptr);
  const Database* newDb = model.FindDatabase("NewDB", 0);
  ASSERT_NE(newDb, nullptr);
  EXPECT_EQ(newDb->creator, kMemo);
  ASSERT_EQ(newDb->records.size(), 1u);
  EXPECT_EQ(newDb->records[0].data, Bytes{1});
  const Database* memoDb = model.FindDatabase("MemoDB", 0);
  ASSERT_NE(memoDb, nullptr);
  ASSERT_EQ(memoDb->records.size(), 2u);  // two left: 0x502 deleted, 0x503 purged, one added
  EXPECT_EQ(memoDb->records[0].id, 0x501u);
  EXPECT_EQ(memoDb->records[0].attributes, 0);  // sync flags reset
  EXPECT_EQ(memoDb->records[1].data, (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(memoDb->records[1].category, 2);
  ASSERT_TRUE(memoDb->appBlock.has_value());
  EXPECT_EQ(memoDb->appBlock->size(), 20u);
  EXPECT_EQ((*memoDb->appBlock)[0], 0x99);
  const auto pref1 = model.preferences.find({kMemo, 1, false});
  ASSERT_NE(pref1, model.preferences.end());
  EXPECT_EQ(pref1->second.data, (Bytes{7, 7, 7}));
}

TEST_F(SyncOverTcp, HandheldErrorReachesTheCaller) {
  layer.AddFault(handheld::Fault::Error(2, 16));  // the command after the system information
  Connect();
  ASSERT_EQ(SyncInit(&listener), 0);
  int32_t token = 0;
  EXPECT_EQ(SyncRegisterConduit(&token), SR_NO_SPACE);
  EXPECT_EQ(token, 0);
  EXPECT_EQ(SyncRegisterConduit(&token), 0);
}

TEST_F(SyncOverTcp, LinkClosedMidSessionIsAFatalResult) {
  handheld::TcpHandheldOptions options;
  options.fault = {handheld::TcpStep::kCommand, 3, handheld::TcpFault::kClose, 0};
  Connect(options);
  ASSERT_EQ(SyncInit(&listener), 0);
  UserIdentityBlock user{};
  ASSERT_EQ(SyncReadUserID(&user), 0);
  uint8_t handle = 0;
  const SyncResult lost = SyncOpenDB("MemoDB", 0, &handle, 0xE0);
  EXPECT_EQ(lost, SR_CONNECTION_LOST);
  EXPECT_NE(lost & SR_FATAL, 0);
}

}  // namespace
