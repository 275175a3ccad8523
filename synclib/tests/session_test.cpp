// The session's life, the system-information cache, the exchange with its
// debug lines and timing, the pre-send hook and the result maps.
#include "synclib/core/command_ids.h"
#include "synclib/core/hex_dump.h"
#include "synclib/core/result_maps.h"
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

using ::testing::ElementsAre;

// Drives the Sync API against a scripted handheld, a fake clock and a captured log in one process,
// then checks result codes, sent bytes and log texts. A test opens its session with StartScripted,
// which sets the debug level, builds a fresh transport and runs SyncInit. Init itself fetches the
// system information, so one block has been sent before the test makes its first call. The session
// is shared by the whole process, and the base fixture closes it after each test. The plain TEST
// cases call the dump, map and name helpers without a session.
class SyncSessionTest : public SyncTest {};

TEST_F(SyncSessionTest, SecondInitIsRefusedAndTheFirstSessionStays) {
  ASSERT_EQ(StartScripted(), 0);
  InProcessTransport other([](const Bytes&) { return handheld::Answer{}; });
  // A refused second init returns the same code as a call without a session, so the code alone
  // does not show which session survived. The reboot that follows does: its request reaches the
  // first transport and the other one stays empty.
  EXPECT_EQ(SyncInit(&other), SR_NOT_INITIALIZED);
  EXPECT_EQ(SyncRebootSystem(), 0);
  EXPECT_EQ(LastSent(), (Bytes{0x29, 0x00}));
  EXPECT_TRUE(other.sent.empty());
  EXPECT_EQ(SyncDeInit(), 0);
  EXPECT_EQ(SyncDeInit(), SR_NOT_INITIALIZED);
  EXPECT_EQ(SyncInit(nullptr), SR_NOT_INITIALIZED);
}

TEST_F(SyncSessionTest, UnknownOsWithoutCompatibilityArgumentLeavesNoSession) {
  // OS major 4 has no defaults to fall back on, unlike majors 1 to 3 in a later test, so a reply
  // without argument 0x21 makes init fail and leaves nothing open.
  script.sysInfo = SysInfoReply(0x04000000, false);
  EXPECT_EQ(StartScripted(), SR_ARG_MISSING);
  EXPECT_EQ(SyncRebootSystem(), SR_NOT_INITIALIZED);
}

TEST_F(SyncSessionTest, FailedSystemInformationReadIsReturned) {
  // Error 18 sits in the reply header with no arguments behind it. Init returns the mapped code,
  // and the refused SyncDeInit shows that no half-open session remains.
  script.sysInfo = ReplyBlock(0x12, 18, {});
  EXPECT_EQ(StartScripted(), SR_HH_CANCELLED);
  EXPECT_EQ(SyncDeInit(), SR_NOT_INITIALIZED);
}

TEST_F(SyncSessionTest, OsVersionGivesTheDefaultsWithoutCompatibilityArgument) {
  struct Case {
    uint32_t rom;
    ProductCompatInfo compat;
    uint32_t maxRecord;
  };
  // The minor version leaves no trace here: 0x03300000 is OS 3.3, yet the last two compatibility
  // numbers are 3 and 0. The record limit rises from 0xFCD0 to 0xFFE1 with major 3.
  for (const Case& c :
       {Case{0x01000000, {1, 0, 1, 0}, 0xFCD0}, Case{0x02000000, {1, 1, 2, 0}, 0xFCD0},
        Case{0x03300000, {1, 2, 3, 0}, 0xFFE1}}) {
    script.sysInfo = SysInfoReply(c.rom, false);
    ASSERT_EQ(StartScripted(), 0);
    ProductCompatInfo info{};
    uint32_t size = 1;
    EXPECT_EQ(SyncReadProdCompInfo(&info), 0);
    EXPECT_EQ(SyncMaxRemoteRecSize(&size), 0);
    EXPECT_EQ(std::memcmp(&info, &c.compat, sizeof info), 0) << std::hex << c.rom;
    EXPECT_EQ(size, c.maxRecord);
    // The next turn replaces the transport and calls SyncInit again, which is refused while a
    // session is open, so each turn has to close its own.
    SyncDeInit();
  }
}

TEST_F(SyncSessionTest, SystemInformationIsFetchedOncePerSession) {
  ASSERT_EQ(StartScripted(), 0);
  uint8_t id[4];
  SystemInfoBlock info{};
  info.productIdBufSize = sizeof id;
  info.productId = id;
  info.reserved = 9;
  EXPECT_EQ(SyncReadSystemInfo(&info), 0);
  uint16_t minor = 9;
  EXPECT_EQ(SyncGetHHOSVersion(&minor), 3);
  EXPECT_EQ(minor, 5);
  ProductCompatInfo compat{};
  EXPECT_EQ(SyncReadProdCompInfo(&compat), 0);
  uint32_t size = 0;
  EXPECT_EQ(SyncMaxRemoteRecSize(&size), 0);
  // The one block counted is the request SyncInit sent; the four reads above are answered from
  // what it stored.
  EXPECT_EQ(SentCount(), 1u);
  EXPECT_EQ(+info.romVersion, 0x03503000u);
  EXPECT_EQ(+info.systemValue, 0x11223344u);
  EXPECT_EQ(+info.reserved, 0u);
  EXPECT_EQ(+compat.compatMajor, 3);
  EXPECT_EQ(+compat.compatMinor, 1);
  EXPECT_EQ(size, 0xFFE1u);
}

TEST_F(SyncSessionTest, ProductIdIsCutToTheCallersBuffer) {
  script.sysInfo = SysInfoReply(0x03503000, true, Text("ABCDEFGHIJKL", false));
  ASSERT_EQ(StartScripted(), 0);
  // The last two bytes lie past the 4 the caller declares, so a copy that went by the id's full
  // length of 12 would overwrite the 0xEE. The reported length stays 12, which tells the caller
  // that the id was cut.
  uint8_t id[6] = {0, 0, 0, 0, 0xEE, 0xEE};
  SystemInfoBlock info{};
  info.productIdBufSize = 4;
  info.productId = id;
  EXPECT_EQ(SyncReadSystemInfo(&info), 0);
  EXPECT_EQ(+info.productIdLength, 12);
  EXPECT_EQ(Bytes(id, id + 6), (Bytes{'A', 'B', 'C', 'D', 0xEE, 0xEE}));
  info.productId = nullptr;  // no buffer: nothing copied
  EXPECT_EQ(SyncReadSystemInfo(&info), 0);
}

TEST_F(SyncSessionTest, WithoutSessionEverySessionCallIsRefused) {
  uint8_t handle = 0;
  uint16_t count = 0;
  uint32_t value = 0;
  int32_t token = 0, number = 1;
  SyncTime time = 0;
  UserIdentityBlock user{};
  SystemInfoBlock sys{};
  ProductCompatInfo compat{};
  StorageCardBlock card{};
  NetSyncBlock net{};
  AppCallBlock call{}, result{};
  ModuleCallBlock module{};
  module.reserved = 7;
  CreateDbBlock db{};
  DatabaseListEntry entry{};
  FindDbQuery query{};
  FindDbResult found{};
  HandheldRecordBlock rec{};
  RecordIdListBlock ids{};
  PreferenceBlock pref{};
  uint8_t bytes[4];
  InfoBlockBuffer block{};
  block.buffer = bytes;
  // A braced list is evaluated from left to right, so the position in the vector is the order of
  // the calls. The index printed on failure is the only clue to which call went wrong, and a call
  // added in the middle shifts the ones after it.
  const std::vector<SyncResult> results = {
      SyncDeInit(),
      SyncPreSendCmd(bytes, 1),
      SyncReadSystemInfo(&sys),
      SyncReadProdCompInfo(&compat),
      SyncMaxRemoteRecSize(&value),
      SyncReadFeature(1, 0, &value),
      SyncReadSysDateTime(&time),
      SyncWriteSysDateTime(0),
      SyncRebootSystem(),
      SyncReadSingleCardInfo(&card),
      SyncYieldCycles(100),
      SyncReadUserID(&user),
      SyncWriteUserID(&user),
      SyncRegisterConduit(&token),
      SyncUnRegisterConduit(0),
      SyncAddLogEntry("x"),
      SyncEndOfSync(0),
      SyncReadNetSyncInfo(&net),
      SyncWriteNetSyncInfo(&net),
      SyncCallApplication(&call, &result),
      SyncCallRemoteModule(&module),
      SyncOpenDB("a", 0, &handle, 0x80),
      SyncCloseDB(1),
      SyncCloseDBEx(1, 0x80),
      SyncCreateDB(&db),
      SyncDeleteDB("a", 0),
      SyncReadDBList(0, 0, 1, &entry, &number),
      SyncGetDBRecordCount(1, &count),
      SyncReadOpenDbInfo(&query, &found),
      SyncFindDbByTypeCreator(&query, &found),
      SyncFindDbByName(&query, &found),
      SyncReadNextModifiedRec(&rec),
      SyncReadNextRecInCategory(&rec),
      SyncReadNextModifiedRecInCategory(&rec),
      SyncReadRecordById(&rec),
      SyncReadRecordByIndex(&rec),
      SyncWriteRec(&rec),
      SyncDeleteRec(&rec),
      SyncPurgeDeletedRecs(1),
      SyncPurgeAllRecs(1),
      SyncPurgeAllRecsInCategory(1, 2),
      SyncResetSyncFlags(1),
      SyncResetRecordIndex(1),
      SyncReadPositionXMap(&ids),
      SyncChangeCategory(1, 2, 3),
      SyncReadResRecordByIndex(&rec, 1),
      SyncWriteResourceRec(&rec),
      SyncDeleteResourceRec(&rec),
      SyncDeleteAllResourceRec(1),
      SyncReadDBAppInfoBlock(1, &block),
      SyncWriteDBAppInfoBlock(1, &block),
      SyncReadDBSortInfoBlock(1, &block),
      SyncWriteDBSortInfoBlock(1, &block),
      SyncReadAppPreference(&pref),
      SyncWriteAppPreference(&pref),
  };
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], SR_NOT_INITIALIZED) << i;
  EXPECT_EQ(+module.reserved, 0u);

  uint16_t minor = 9;
  // Zero stands for no version here, and the caller's minor keeps its 9. The calls from here on
  // work without a session.
  EXPECT_EQ(SyncGetHHOSVersion(&minor), 0);
  EXPECT_EQ(minor, 9);
  int32_t major = 0, minorApi = 0;
  EXPECT_EQ(SyncGetAPIVersion(&major, &minorApi), 0);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minorApi, 2);
  EXPECT_EQ(SyncGetAPIVersion(nullptr, nullptr), 0);
  EXPECT_EQ(SyncHostToHHWord(0x1234), 0x3412);
  EXPECT_EQ(SyncHHToHostWord(0x1234), 0x3412);
  EXPECT_EQ(SyncHostToHHDWord(0x12345678), 0x78563412u);
  EXPECT_EQ(SyncHHToHostDWord(0x12345678), 0x78563412u);
}

TEST_F(SyncSessionTest, PacketTraceLevelLogsEveryExchange) {
  ASSERT_EQ(StartScripted(0x02), 0);
  log.clear();
  ASSERT_EQ(SyncEndOfSync(1), 0);
  // Hex columns of 3, two more blanks after the eighth, five before "| ".
  const std::string requestDump =
      "2F 01 20 02 00 01" + std::string(1 + 6 + 2 + 24 + 5, ' ') + "| /. ...\n";
  const std::string replyDump = "AF 00 00 00" + std::string(1 + 12 + 2 + 24 + 5, ' ') + "| ....\n";
  // The request takes three log lines, while the reply is a single one that holds both header and
  // dump. In the text column 0x2F prints as a slash and 0x20 as a blank; 01, 02 and 00 turn into
  // dots.
  EXPECT_THAT(LogTexts(), ElementsAre("Sending Command EndOfSync . Packet size = 6",
                                      "Packet Trace: ", requestDump + "\n",
                                      "Response Received. Packet size = 4\nPacket Trace: \n" +
                                          replyDump + " \n"));
  for (const tdlog::Line& line : log) {
    EXPECT_EQ(line.activity, kLogPlain);
    EXPECT_EQ(line.flag, 0);
  }
}

TEST_F(SyncSessionTest, TimingLevelLogsTheNameSizeAndDuration) {
  ASSERT_EQ(StartScripted(0x08), 0);
  log.clear();
  script.delayMs = 250;
  ASSERT_EQ(SyncRebootSystem(), 0);
  EXPECT_THAT(LogTexts(),
              ElementsAre("Sending Command ResetSystem . Packet size = 2",
                          "Response Received. Packet size = 4", "Duration - 0.250 seconds\n"));
}

TEST_F(SyncSessionTest, CommandWithoutNameIsLoggedByItsNumber) {
  ASSERT_EQ(StartScripted(0x0A), 0);
  log.clear();
  FindDbQuery q{};
  FindDbResult r;
  SyncReadOpenDbInfo(&q, &r);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].text, "Sending Command 0x39 . Packet size = 6");
}

TEST_F(SyncSessionTest, StartupLevelLogsOnlyTheStartLine) {
  ASSERT_EQ(StartScripted(0x01), 0);
  EXPECT_THAT(LogTexts(), ElementsAre("Initialized Relay Manager Successfully \n"));
  log.clear();
  SyncRebootSystem();
  EXPECT_TRUE(log.empty());
}

TEST_F(SyncSessionTest, QuietLevelLogsNothing) {
  ASSERT_EQ(StartScripted(0x10), 0);
  SyncRebootSystem();
  EXPECT_TRUE(log.empty());
}

TEST(SyncHexDump, TwentyBytesMakeTwoLines) {
  const Bytes data = Cat({Text("Hello, handheld!", false), {0x01, 0x7F, 'x', 'y'}});
  char out[1024];
  dbrelay::HexDump(data.data(), static_cast<uint32_t>(data.size()), out, sizeof out);
  EXPECT_EQ(std::string(out),
            "48 65 6C 6C 6F 2C 20 68   61 6E 64 68 65 6C 64 21      | Hello, handheld!\n"
            "01 7F 78 79" +
                std::string(1 + 12 + 2 + 24 + 5, ' ') + "| ..xy\n");
}

TEST(SyncHexDump, AtMost32BytesAndCutToTheCallersSize) {
  const Bytes data(100, 'a');
  char out[1024];
  dbrelay::HexDump(data.data(), static_cast<uint32_t>(data.size()), out, sizeof out);
  // Only 32 of the 100 bytes are dumped, as two rows of 74 characters: 48 for the hex columns, 2
  // for the middle gap, 5 blanks, 2 for the bar and its blank, 16 of text and the newline.
  EXPECT_EQ(std::string(out).size(), 2u * 74);
  char small[10];
  // The filler makes a missing terminator visible. Three hex columns take nine characters and the
  // zero byte takes the tenth, so the fourth data byte is cut.
  std::memset(small, 'z', sizeof small);
  dbrelay::HexDump(data.data(), 4, small, sizeof small);
  EXPECT_EQ(std::string(small), "61 61 61 ");
}

TEST(SyncResultMaps, EveryHandheldError) {
  // The position is the handheld's error number, so the order matters: error 12 gives 0x4006 and
  // error 20, the last one, gives 0x4011.
  const SyncResult expected[] = {0,      0x4015,     0x4019, 0x4013, 0x400F,     0x4003, 0x400D,
                                 0x400C, 0x10004403, 0x400B, 0x4004, 0x4007,     0x4006, 0x400E,
                                 0x4001, 0x4009,     0x4014, 0x4018, 0x10004405, 0x4010, 0x4011};
  for (uint16_t e = 0; e < std::size(expected); ++e) {
    EXPECT_EQ(dbrelay::MapHandheldError(e), expected[e]) << e;
  }
  EXPECT_EQ(dbrelay::MapHandheldError(21), SR_UNKNOWN);
  EXPECT_EQ(dbrelay::MapHandheldError(0xFFFF), SR_UNKNOWN);
}

TEST(SyncResultMaps, EveryTransportResult) {
  EXPECT_EQ(dbrelay::MapTransportError(0), 0);
  EXPECT_EQ(dbrelay::MapTransportError(0x2002), SR_NO_MEMORY);
  EXPECT_EQ(dbrelay::MapTransportError(0x2003), SR_REMOTE_MEMORY);
  EXPECT_EQ(dbrelay::MapTransportError(0x2004), SR_PC_CANCELLED);
  EXPECT_EQ(dbrelay::MapTransportError(0x2005), SR_CONNECTION_LOST);
  for (int32_t other : {0x2001, 0x2006, 0x2007, 0x2008, 0x200D, 1, -1}) {
    EXPECT_EQ(dbrelay::MapTransportError(other), SR_UNKNOWN) << other;
  }
}

TEST_F(SyncSessionTest, TransportFailuresAreMappedAndFatalOnesMarked) {
  ASSERT_EQ(StartScripted(), 0);
  // The failure holds until failWith is changed, so both reboots meet the same lost link. The
  // calls after them still reach the transport and get its newer errors, which shows that a fatal
  // result does not close the session.
  transport->failWith = TRANS_ERR_LINK;
  EXPECT_EQ(SyncRebootSystem(), SR_CONNECTION_LOST);
  EXPECT_NE(SyncRebootSystem() & SR_FATAL, 0);
  transport->failWith = TRANS_ERR_TIMEOUT;
  EXPECT_EQ(SyncRebootSystem(), SR_UNKNOWN);
  transport->failWith = TRANS_ERR_CANCELLED;
  SyncTime t = 5;
  EXPECT_EQ(SyncReadSysDateTime(&t), SR_PC_CANCELLED);
}

TEST_F(SyncSessionTest, RecordIdListGetsTheLongReceiveTimeOut) {
  ASSERT_EQ(StartScripted(), 0);
  const uint8_t idList[] = {0x31, 0x01};
  const uint8_t other[] = {0x20, 0x01};
  EXPECT_EQ(SyncPreSendCmd(const_cast<uint8_t*>(other), 2), 0);
  EXPECT_EQ(transport->m_lRecvTOutOverride, 0);
  EXPECT_EQ(SyncPreSendCmd(const_cast<uint8_t*>(idList), 0), 0);  // nothing to look at
  EXPECT_EQ(transport->m_lRecvTOutOverride, 0);
  EXPECT_EQ(SyncPreSendCmd(nullptr, 0), 0);
  EXPECT_EQ(SyncPreSendCmd(const_cast<uint8_t*>(idList), 2), 0);
  EXPECT_EQ(transport->m_lRecvTOutOverride, 180);

  // The direct hook call above left 180 behind. It has to go, or the check below could pass
  // without the library setting anything.
  transport->SetRecvTOutOverride(0);
  uint32_t ids[3];
  RecordIdListBlock list{1, 0, 3, 0, 0, ids};
  SyncReadPositionXMap(&list);
  SyncRebootSystem();
  ASSERT_GE(transport->overrides.size(), 2u);
  // The id list request runs with 180 and the reboot right after it with zero, so the long wait
  // does not spill over to the next command.
  EXPECT_EQ(transport->overrides[transport->overrides.size() - 2], 180);
  EXPECT_EQ(transport->overrides.back(), 0);
}

// The library clock counts from registration to the first reply, then only
// the exchanges, and its line is written when the conduit unregisters.
TEST_F(SyncSessionTest, LibraryClockTimesTheWireAndTheHandheld) {
  ASSERT_EQ(StartScripted(0x10), 0);
  int32_t token = 0;
  script.delayMs = 1500;
  ASSERT_EQ(SyncRegisterConduit(&token), 0);
  clock.Advance(10000);  // between calls: not counted
  script.delayMs = 500;
  ASSERT_EQ(SyncRebootSystem(), 0);
  clock.Advance(10000);
  ASSERT_EQ(SyncUnRegisterConduit(token), 0);
  // The registration takes 1.5 seconds and the reboot 0.5; both 10-second gaps fall while the
  // clock is paused.
  EXPECT_THAT(LogTexts(), ElementsAre("Wire time + HH time - 2.000 seconds"));
}

// A reply that fails to parse still pauses the clock; a command whose
// transport failed leaves it running, so the time until the next reply counts.
TEST_F(SyncSessionTest, LibraryClockAfterFailedExchanges) {
  ASSERT_EQ(StartScripted(0x10), 0);
  int32_t token = 0;
  script.delayMs = 1500;
  ASSERT_EQ(SyncRegisterConduit(&token), 0);
  script.delayMs = 500;
  uint32_t value = 0;
  EXPECT_EQ(SyncReadFeature(1, 0, &value), SR_ARG_MISSING);  // no argument in the reply
  clock.Advance(10000);                                      // paused: not counted
  transport->failWith = TRANS_ERR_TIMEOUT;
  EXPECT_EQ(SyncRebootSystem(), SR_UNKNOWN);
  clock.Advance(3000);  // still running: counted
  transport->failWith = 0;
  ASSERT_EQ(SyncRebootSystem(), 0);
  clock.Advance(10000);
  ASSERT_EQ(SyncUnRegisterConduit(token), 0);
  // The sum is 1.5 for the registration, 0.5 for the reply that fails to parse, 3 for the gap
  // after the failed reboot and 0.5 for the last reboot. The failed reboot adds no time of its
  // own.
  EXPECT_THAT(LogTexts(), ElementsAre("Wire time + HH time - 5.500 seconds"));
}

TEST_F(SyncSessionTest, LibraryClockIsSilentBelowItsLevel) {
  ASSERT_EQ(StartScripted(0x08), 0);
  int32_t token = 0;
  ASSERT_EQ(SyncRegisterConduit(&token), 0);
  // Registering talks to the handheld, which logs lines at level 0x08. With those dropped, the
  // empty log afterwards shows that unregistering makes no exchange and writes no clock line.
  log.clear();
  ASSERT_EQ(SyncUnRegisterConduit(token), 0);
  EXPECT_TRUE(log.empty());
}

TEST(SyncCommandNames, TableHas43RowsAndNoRowFor0x39) {
  EXPECT_EQ(dbrelay::CommandNameCount(), 43);
  EXPECT_STREQ(dbrelay::CommandName(0x0F), "ReservedFunc");
  EXPECT_STREQ(dbrelay::CommandName(0x33), "ReadNextModifiedRecInCategory");
  EXPECT_STREQ(dbrelay::CommandName(0x3B), "LastFunc");
  EXPECT_EQ(dbrelay::CommandName(0x39), nullptr);
  EXPECT_EQ(dbrelay::CommandName(0x3A), nullptr);
}

}  // namespace
}  // namespace synctest
