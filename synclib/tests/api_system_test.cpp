// The system, user, conduit, log, network-sync and call operations against
// replies written down from the reply table.
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

using SyncSystemApiTest = ScriptedSyncTest;

// Year 0x07D0 is 2000, followed by month 1, day 2 and 03:04:05. As seconds since 1970 that is
// 946684800 for the start of 2000, plus 86400 for one day, plus 11045 for the time: 946782245,
// with no time zone shift.
const Bytes kDate20000102 = {0x07, 0xD0, 1, 2, 3, 4, 5, 0};
constexpr SyncTime k20000102_030405 = 946782245;

// A handheld error is not returned here: the call gives 0 and sets the time to 0. Callers have to
// test the time, not the result.
TEST_F(SyncSystemApiTest, SysDateTimeIsConvertedAndAnErrorReadsAsNoDate) {
  Queue(ReplyBlock(0x13, 0, {{0x20, kDate20000102}}));
  SyncTime t = 0;
  EXPECT_EQ(SyncReadSysDateTime(&t), 0);
  EXPECT_EQ(t, k20000102_030405);
  Queue(ReplyBlock(0x13, 5, {}));
  EXPECT_EQ(SyncReadSysDateTime(&t), 0);
  EXPECT_EQ(t, 0);
}

TEST_F(SyncSystemApiTest, FeatureValueAndItsError) {
  Queue(ReplyBlock(0x38, 0, {{0x20, BE32(0xCAFEF00D)}}));
  uint32_t value = 0;
  EXPECT_EQ(SyncReadFeature(0x6E65746C, 0, &value), 0);
  EXPECT_EQ(value, 0xCAFEF00Du);
  // The same error code 5 is passed on for a feature, and the value is cleared so that the old one
  // cannot be mistaken for an answer.
  Queue(ReplyBlock(0x38, 5, {}));
  EXPECT_EQ(SyncReadFeature(0x6E65746C, 0, &value), SR_NOT_FOUND);
  EXPECT_EQ(value, 0u);
}

// The two dates differ, zeros first and then the known date, so a test can tell which one was
// used. Both lengths are given apart from the bytes they describe, and the name and password
// follow back to back.
Bytes UserReply(uint8_t nameLength, const Bytes& name, uint8_t passwordLength,
                const Bytes& password) {
  return ReplyBlock(0x10, 0,
                    {{0x20,
                      Cat({BE32(0x11),
                           BE32(0x22),
                           BE32(0x33),
                           Bytes(8, 0),
                           kDate20000102,
                           {nameLength, passwordLength},
                           name,
                           password}),
                      true}});
}

// The name length of 4 counts the NUL after "Ann". The password is found right behind those 4
// bytes, so miscounting the NUL would shift it.
TEST_F(SyncSystemApiTest, UserRecordIsCopiedIntoItsFields) {
  Queue(UserReply(4, Text("Ann", true), 3, {0xA1, 0xB2, 0xC3}));
  UserIdentityBlock u{};
  u.reserved = 7;
  ASSERT_EQ(SyncReadUserID(&u), 0);
  EXPECT_STREQ(u.userName, "Ann");
  EXPECT_EQ(+u.userNameLength, 4u);
  EXPECT_EQ(+u.passwordLength, 3u);
  EXPECT_EQ(Bytes(u.password, u.password + 3), (Bytes{0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(+u.userId, 0x11u);
  EXPECT_EQ(+u.viewerId, 0x22u);
  EXPECT_EQ(+u.lastSyncPcId, 0x33u);
  EXPECT_EQ(+u.lastSyncDate, k20000102_030405);  // from the second date
  EXPECT_EQ(+u.reserved, 0u);
}

// The name comes as 100 bytes without a NUL. It is cut to 63 characters plus a NUL, and the
// reported length of 64 includes that NUL. The password length of 70 is also capped at 64.
TEST_F(SyncSystemApiTest, LongUserNameIsCutToItsFieldWithANul) {
  Queue(UserReply(100, Bytes(100, 'n'), 70, Bytes(70, 'p')));
  UserIdentityBlock u{};
  ASSERT_EQ(SyncReadUserID(&u), 0);
  EXPECT_EQ(+u.userNameLength, 64u);
  EXPECT_EQ(u.userName[63], '\0');
  EXPECT_EQ(std::string(u.userName), std::string(63, 'n'));
  EXPECT_EQ(+u.passwordLength, 64u);
}

TEST_F(SyncSystemApiTest, UserRecordWithAnErrorWritesZeros) {
  Queue(ReplyBlock(0x10, 3, {}));
  UserIdentityBlock u{};
  u.userId = 9;
  u.userNameLength = 9;
  EXPECT_EQ(SyncReadUserID(&u), SR_REMOTE_MEMORY);
  EXPECT_EQ(+u.userId, 0u);
  EXPECT_EQ(+u.userNameLength, 0u);
}

// One conduit can be registered at a time, and the refusal is decided locally. The token has
// 0x4442 in its upper half and at most 0x7FFF in the lower, so it is positive and token + 1 cannot
// overflow.
TEST_F(SyncSystemApiTest, SecondRegistrationIsRefusedWithoutSending) {
  int32_t token = 0;
  ASSERT_EQ(SyncRegisterConduit(&token), 0);
  EXPECT_EQ(static_cast<uint32_t>(token) >> 16, 0x4442u);
  EXPECT_LE(token & 0xFFFF, 0x7FFF);
  const size_t sent = SentCount();
  int32_t second = 0;
  EXPECT_EQ(SyncRegisterConduit(&second), SR_TOKEN_MISMATCH);
  EXPECT_EQ(SentCount(), sent);
  // A wrong token must not clear the kept one, or the right token on the next line would be
  // refused.
  EXPECT_EQ(SyncUnRegisterConduit(token + 1), SR_TOKEN_MISMATCH);
  EXPECT_EQ(SyncUnRegisterConduit(token), 0);  // the kept token was still in place
  EXPECT_EQ(SyncRegisterConduit(&second), 0);
}

// The token may only be kept once the handheld has agreed. If it were kept after a transport
// failure or an error reply, the later registration would be refused as a second one.
TEST_F(SyncSystemApiTest, FailedRegistrationLeavesNoTokenBehind) {
  transport->failWith = TRANS_ERR_TIMEOUT;
  int32_t token = 0;
  EXPECT_EQ(SyncRegisterConduit(&token), SR_UNKNOWN);
  EXPECT_EQ(token, 0);
  transport->failWith = 0;
  Queue(ReplyBlock(0x2E, 12, {}));
  EXPECT_EQ(SyncRegisterConduit(&token), SR_RECORD_BUSY);
  EXPECT_EQ(SyncRegisterConduit(&token), 0);  // the next conduit is not refused
  EXPECT_NE(token, 0);
}

// A null text is refused by the library itself, while a full log is reported by the handheld as
// error 16.
TEST_F(SyncSystemApiTest, LogEntryNeedsAText) {
  EXPECT_EQ(SyncAddLogEntry(nullptr), SR_NOT_INITIALIZED);
  Queue(ReplyBlock(0x2A, 16, {}));
  EXPECT_EQ(SyncAddLogEntry("full"), SR_NO_SPACE);
}

// Three lengths come first and then the three strings with nothing between them, so each string is
// found by adding up the lengths before it. The 17 bytes of 0xEE are filler to be skipped.
Bytes NetSyncReply(const Bytes& host, const Bytes& address, const Bytes& mask) {
  return ReplyBlock(0x36, 0,
                    {{0x20,
                      Cat({{1},
                           Bytes(17, 0xEE),
                           BE16(static_cast<uint16_t>(host.size())),
                           BE16(static_cast<uint16_t>(address.size())),
                           BE16(static_cast<uint16_t>(mask.size())),
                           host,
                           address,
                           mask}),
                      true}});
}

// The host is cut from 300 to 255 characters and the mask from 150 to 100. The address in the
// middle must still come out whole, so the reader has to step by the sent length (300), not the
// cut one. modifyFlags keeps the caller's value, while the reserved bytes are zeroed.
TEST_F(SyncSystemApiTest, NetSyncStringsAreCutToTheirFields) {
  Queue(NetSyncReply(Bytes(300, 'h'), Text("10.1.2.3", true), Bytes(150, 'm')));
  NetSyncBlock n{};
  n.modifyFlags = 0x55;
  std::memset(n.reserved, 0xAA, sizeof n.reserved);
  ASSERT_EQ(SyncReadNetSyncInfo(&n), 0);
  EXPECT_EQ(+n.ferrylink, 1);
  EXPECT_EQ(std::string(n.hostName), std::string(255, 'h'));
  EXPECT_STREQ(n.hostAddress, "10.1.2.3");
  EXPECT_EQ(std::string(n.subnetMask), std::string(100, 'm'));
  EXPECT_EQ(+n.modifyFlags, 0x55);
  EXPECT_EQ(Bytes(n.reserved, n.reserved + 16), Bytes(16, 0));
}

// The old values must go on an error, so that a caller does not take a stale host name for the
// handheld's setting.
TEST_F(SyncSystemApiTest, NetSyncErrorClearsTheFieldsAndTheReserved) {
  Queue(ReplyBlock(0x36, 5, {}));
  NetSyncBlock n{};
  std::strcpy(n.hostName, "old");
  n.ferrylink = 1;
  std::memset(n.reserved, 0xAA, sizeof n.reserved);
  EXPECT_EQ(SyncReadNetSyncInfo(&n), SR_NOT_FOUND);
  EXPECT_EQ(n.hostName[0], '\0');
  EXPECT_EQ(+n.ferrylink, 0);
  EXPECT_EQ(Bytes(n.reserved, n.reserved + 16), Bytes(16, 0));
}

// Ten bytes do not fit into four, so none are copied. The action and result codes are filled in
// all the same, but the size needed is not reported, as dataSize keeps the caller's 4.
TEST_F(SyncSystemApiTest, CallResultLargerThanTheBufferIsRefused) {
  Queue(ReplyBlock(0x28, 0, {{0x20, Cat({BE16(7), BE16(3), BE16(10), Bytes(10, 'r')}), true}}));
  uint8_t out[4] = {};
  AppCallBlock call{0x61626364, 7, 0, 0, nullptr};
  AppCallBlock result{0, 0, 0, sizeof out, out};
  EXPECT_EQ(SyncCallApplication(&call, &result), SR_BUFFER_TOO_SMALL);
  EXPECT_EQ(+result.dataSize, 4);  // left as it was
  EXPECT_EQ(+result.actionCode, 7);
  EXPECT_EQ(+result.resultCode, 3);
  EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 0));
}

// On success dataSize changes from the room offered (8) to the bytes received (3). The reply has
// no NUL; the string compare works because the buffer starts as zeros.
TEST_F(SyncSystemApiTest, CallResultIsCopiedWhenItFits) {
  Queue(ReplyBlock(0x28, 0, {{0x20, Cat({BE16(7), BE16(0), BE16(3), Text("abc", false)}), true}}));
  uint8_t out[8] = {};
  AppCallBlock call{0x61626364, 7, 0, 0, nullptr};
  AppCallBlock result{0, 0, 0, sizeof out, out};
  EXPECT_EQ(SyncCallApplication(&call, &result), 0);
  EXPECT_EQ(+result.dataSize, 3);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "abc");
}

// A size of 5 with a null pointer is refused on either side, first in the call block and then in
// the result block, and nothing is sent.
TEST_F(SyncSystemApiTest, CallWithASizeButNoDataIsRefused) {
  AppCallBlock call{1, 1, 0, 5, nullptr};
  AppCallBlock result{};
  const size_t sent = SentCount();
  EXPECT_EQ(SyncCallApplication(&call, &result), SR_BUFFER_TOO_SMALL);
  AppCallBlock noData{1, 1, 0, 0, nullptr};
  AppCallBlock resultWithoutBuffer{0, 0, 0, 5, nullptr};
  EXPECT_EQ(SyncCallApplication(&noData, &resultWithoutBuffer), SR_BUFFER_TOO_SMALL);
  EXPECT_EQ(SentCount(), sent);
}

// Unlike the application call, this one copies what fits, 100 of 300 bytes, and reports the full
// size along with the error. The vector has one byte more than the stated buffer size to catch a
// copy that runs over.
TEST_F(SyncSystemApiTest, ModuleResultLargerThanTheBufferIsCutAndReported) {
  Queue(ReplyBlock(0x28, 0,
                   {{0x21, Cat({BE32(0x55), BE32(300), Bytes(8, 0), Bytes(300, 'm')}), true}}));
  std::vector<uint8_t> out(101, 0);
  ModuleCallBlock call{};
  call.resultBufferSize = 100;
  call.resultBuffer = out.data();
  call.reserved = 3;
  EXPECT_EQ(SyncCallRemoteModule(&call), SR_BUFFER_TOO_SMALL);
  EXPECT_EQ(+call.resultSize, 300u);
  EXPECT_EQ(+call.resultCode, 0x55u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'm'), 100);
  EXPECT_EQ(out[100], 0);
  EXPECT_EQ(+call.reserved, 0u);
}

// The length byte covers 26 fixed bytes, counted from itself, plus the 5 of "CardM". The two names
// share that text without a NUL, and the lengths 4 and 1 split it into "Card" and "M".
Bytes StorageReply(bool withCounts) {
  std::vector<Arg> args{{0x20, Cat({{0, 0, 0, 1, 26 + 5, 0},
                                    BE16(2),
                                    kDate20000102,
                                    BE32(1),
                                    BE32(2),
                                    BE32(3),
                                    {4, 1},
                                    Text("CardM", false)})}};
  if (withCounts) args.push_back({0x21, Cat({BE16(3), BE16(7)})});
  return ReplyBlock(0x15, 0, args);
}

TEST_F(SyncSystemApiTest, CardInfoWithItsCounts) {
  Queue(StorageReply(true));
  StorageCardBlock c{};
  c.card = 0;
  c.reserved = 1;
  ASSERT_EQ(SyncReadSingleCardInfo(&c), 0);
  EXPECT_STREQ(c.cardName, "Card");
  EXPECT_STREQ(c.makerName, "M");
  EXPECT_EQ(+c.version, 2);
  EXPECT_EQ(+c.creationDate, k20000102_030405);
  EXPECT_EQ(+c.value3, 3u);
  EXPECT_EQ(+c.romDatabaseCount, 3);
  EXPECT_EQ(+c.ramDatabaseCount, 7);
  EXPECT_EQ(+c.reserved, 0u);
  // With the counts in the reply no list reads are needed, so one request is enough after the one
  // sent at startup.
  EXPECT_EQ(SentCount(), 2u);
}

// The entry length 46 is 44 fixed bytes plus "d" and its NUL. The 24 zero bytes are three dates of
// 8 bytes.
Bytes OneEntryList(uint16_t index, bool more) {
  return ReplyBlock(0x16, 0,
                    {{0x20, Cat({BE16(index),
                                 {static_cast<uint8_t>(more ? 0x80 : 0), 1},
                                 {46, 0},
                                 BE16(0),
                                 BE32(1),
                                 BE32(2),
                                 BE16(1),
                                 BE32(0),
                                 Bytes(24, 0),
                                 BE16(index),
                                 Text("d", true)})}});
}

// Without the counts, one-entry list reads count the RAM, then the ROM databases.
TEST_F(SyncSystemApiTest, CardInfoWithoutCountsCountsByListing) {
  Queue(StorageReply(false));
  Queue(OneEntryList(0, true));
  // The "more" flag is off here, yet index 2 is still asked for: the count ends at "not found",
  // not at the flag.
  Queue(OneEntryList(1, false));
  Queue(ReplyBlock(0x16, 5, {}));  // RAM: not found after two
  Queue(OneEntryList(0, false));
  Queue(ReplyBlock(0x16, 5, {}));  // ROM: one
  StorageCardBlock c{};
  ASSERT_EQ(SyncReadSingleCardInfo(&c), 0);
  EXPECT_EQ(+c.ramDatabaseCount, 2);
  EXPECT_EQ(+c.romDatabaseCount, 1);
  // One startup request, one for the card, three for RAM and two for ROM make 7. The fifth byte is
  // 0x80 for RAM and 0x40 for ROM, and the index starts again at 0 for ROM.
  ASSERT_EQ(SentCount(), 7u);
  EXPECT_EQ(transport->sent[2], (Bytes{0x16, 0x01, 0x20, 0x04, 0x80, 0x00, 0x00, 0x00}));
  EXPECT_EQ(transport->sent[3], (Bytes{0x16, 0x01, 0x20, 0x04, 0x80, 0x00, 0x00, 0x01}));
  EXPECT_EQ(transport->sent[5], (Bytes{0x16, 0x01, 0x20, 0x04, 0x40, 0x00, 0x00, 0x00}));
}

TEST_F(SyncSystemApiTest, YieldDispatchesWaitingMessagesAndStopsAtQuit) {
  platform::MessageLoop& loop = platform::MessageLoop::Current();
  int ticks = 0;
  const uint32_t timer = loop.SetTimer(10, [&](uint32_t) { ++ticks; });
  // Twenty units cover the 10-unit timer twice, yet one yield runs it once.
  clock.Advance(20);
  EXPECT_EQ(SyncYieldCycles(100), 0);
  EXPECT_EQ(ticks, 1);
  // The callback holds a reference to the local ticks, so the timer must not outlive the test.
  loop.KillTimer(timer);
  loop.Quit(0);
  // The quit is used up by this call, so a caller that ignores the 1 will not be told again.
  EXPECT_EQ(SyncYieldCycles(100), 1);
  EXPECT_FALSE(loop.QuitPending());  // taken, not put back
  EXPECT_EQ(SyncYieldCycles(100), 0);
}

// Error 18 maps to the same cancel code that the database list returns.
TEST_F(SyncSystemApiTest, EndOfSyncErrorIsMapped) {
  Queue(ReplyBlock(0x2F, 18, {}));
  EXPECT_EQ(SyncEndOfSync(0), SR_HH_CANCELLED);
}

}  // namespace
}  // namespace synctest
