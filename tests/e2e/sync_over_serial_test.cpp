// A whole sync session: libdbrelay.so over the serial transport against the
// simulated handheld on a pseudo terminal, on a compressed clock, and the
// handheld's memory checked after.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/settings/settings_store.h"
#include "synclib/sync_api.h"
#include "tests/e2e/e2e_support.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/serial/pty_pair.h"
#include "tests/handheld/serial/serial_handheld.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace {

using handheld::Bytes;

constexpr uint32_t kScale = 10;
const std::string kManagerKey = std::string(platform::kSuiteKey) + "\\Tandry Manager";

class SyncOverSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    serial::SetThresholdsFilePath(home.path() + "/SerialSync.txt");
    platform::SettingsStore::ForCurrentUser().SetText(kManagerKey, "DirectComPort",
                                                      pty.slavePath());
    options.resendIntervalMs = timings.resendIntervalMs;
    e2e::FillModel(model);
  }

  // Polls as the manager does until the handheld's wakeup is pending, then
  // runs the connection exchange.
  void Connect() {
    hh = std::make_unique<handheld::SerialHandheld>(layer.Handler(), options);
    hh->Open(pty.master());
    pad.reset(TransMakeLocalPAD());
    pad->SetTimings(timings);
    ASSERT_EQ(pad->Reset(), 0);
    ASSERT_EQ(pad->StartListen(), 0);
    hh->Start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pad->PollConnection() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "no wakeup";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(pad->EstablishConnection(), 0);
  }

  // The manager's end of the link; the handheld then stops.
  void Hangup() {
    EXPECT_EQ(pad->Disconnect(), 0);
    EXPECT_EQ(pty.LineSpeed(), 9600u);
    hh->Stop();
    hh->Join();
  }

  void TearDown() override {
    SyncDeInit();
    if (hh) hh->Stop(), hh->Join();
    pad.reset();
  }

  testsupport::TempHome home;
  handheld::PtyPair pty;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  serial::SerialTimings timings = serial::SerialTimings::Scaled(kScale);
  handheld::SerialHandheldOptions options;
  std::unique_ptr<handheld::SerialHandheld> hh;
  std::unique_ptr<CTransportPAD> pad;
};

TEST_F(SyncOverSerial, WholeSessionChangesTheHandheld) {
  Connect();
  EXPECT_EQ(pty.LineSpeed(), 57600u);
  ASSERT_NO_FATAL_FAILURE(e2e::RunSession(pad.get()));
  Hangup();
  e2e::ExpectSessionChanges(model);
  EXPECT_EQ(pad->m_lErrCRC, 0);
  const handheld::SerialHandheldStats s = hh->Stats();
  EXPECT_EQ(s.badFramesReceived, 0);
  EXPECT_EQ(s.bytesDropped, 0u);
}

TEST_F(SyncOverSerial, LargeRecordSurvivesALostAckAndACorruptFrame) {
  // Fragments count from the link's start; these land well inside the 64
  // fragments of the record's write request and of its read reply, whatever
  // resends come first.
  options.faults.dropAck = {30};
  options.faults.corruptCrc = {30};
  Connect();
  ASSERT_EQ(SyncInit(pad.get()), 0);
  uint8_t memo = 0;
  ASSERT_EQ(SyncOpenDB("MemoDB", 0, &memo, 0xE0), 0);

  // As large as the handheld takes: the request is just under the largest block.
  Bytes large(model.maxRecordSize);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 251);
  HandheldRecordBlock written = e2e::RecordBlock(memo, large.data(), 0);
  written.dataSize = static_cast<uint32_t>(large.size());
  ASSERT_EQ(SyncWriteRec(&written), 0);
  // Read now: a later command may clear the counters when it checks them.
  EXPECT_GE(pad->m_lErrRetriesSent, 1);
  EXPECT_EQ(pad->m_lErrCRC, 0);

  Bytes back(0xFFFF);
  HandheldRecordBlock read = e2e::RecordBlock(memo, back.data(), 0xFFFF);
  read.recordId = written.recordId;
  ASSERT_EQ(SyncReadRecordById(&read), 0);
  EXPECT_EQ(pad->m_lErrCRC, 1);
  ASSERT_EQ(+read.dataSize, large.size());
  back.resize(read.dataSize);
  EXPECT_TRUE(back == large);  // not printed: 64 KB

  ASSERT_EQ(SyncCloseDB(memo), 0);
  ASSERT_EQ(SyncEndOfSync(0), 0);
  ASSERT_EQ(SyncDeInit(), 0);
  Hangup();

  handheld::Database* memoDb = model.FindDatabase("MemoDB", 0);
  ASSERT_NE(memoDb, nullptr);
  handheld::Record* kept = memoDb->FindRecord(written.recordId);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->data == large);
  EXPECT_TRUE(model.syncEnded);
  const handheld::SerialHandheldStats s = hh->Stats();
  EXPECT_GE(s.repeatsReceived, 1);  // the fragment whose acknowledgement was lost
  EXPECT_GE(s.resends, 1);          // the corrupt one
}

}  // namespace
