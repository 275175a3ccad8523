// Every reply the library parses, cut short: the block at every shorter
// length, and its expected argument at every length short of its fixed
// fields. Each cut gives SR_ARG_MISSING and nothing is read past the block
// (the replies are lent in buffers of exactly their size; under the address
// sanitizer a read one byte beyond is caught).
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

uint8_t gBig[0x10000];

struct CutCase {
  const char* name;
  uint8_t command;
  uint8_t argument;
  Bytes data;      // a whole, valid argument
  uint32_t fixed;  // the bytes of its fixed fields
  std::function<SyncResult()> call;
  bool optional = false;         // a short argument reads as absent: result 0
  std::vector<Arg> before = {};  // arguments in front of the one cut
};

HandheldRecordBlock BigRecord() {
  HandheldRecordBlock r{};
  r.handle = 1;
  r.bufferSize = 0xFFFF;
  r.buffer = gBig;
  return r;
}

InfoBlockBuffer BigBlock() {
  InfoBlockBuffer b{};
  b.bufferSize = 0xFFFF;
  b.buffer = gBig;
  return b;
}

const Bytes kDate = {0x07, 0xD0, 1, 2, 3, 4, 5, 0};
const Bytes kRecord = Cat({BE32(0x00A00001), BE16(3), BE16(4), {0x40, 2}, {1, 2, 3, 4}});

std::vector<CutCase> Cases() {
  return {
      {"ReadUserInfo", 0x10, 0x20,
       Cat({BE32(1), BE32(2), BE32(3), kDate, kDate, {4, 2}, Text("Ann", true), {0xAB, 0xCD}}), 30,
       [] {
         UserIdentityBlock u{};
         return SyncReadUserID(&u);
       }},
      {"GetSysDateTime", 0x13, 0x20, kDate, 8,
       [] {
         SyncTime t;
         return SyncReadSysDateTime(&t);
       }},
      {"ReadStorageInfo",
       0x15,
       0x20,
       Cat({{0, 0, 0, 1, 26 + 3, 0},
            BE16(1),
            kDate,
            BE32(1),
            BE32(2),
            BE32(3),
            {2, 1},
            Text("cdm", false)}),
       30,
       [] {
         StorageCardBlock c{};
         return SyncReadSingleCardInfo(&c);
       },
       false,
       {{0x21, Cat({BE16(1), BE16(2)})}}},
      {"ReadDBList", 0x16, 0x20,
       Cat({BE16(1),
            {0x00, 1},
            {48, 0, 0, 8},
            BE32(1),
            BE32(2),
            BE16(1),
            BE32(9),
            Bytes(24, 0),
            BE16(1),
            Text("abc", true)}),
       4,
       [] {
         DatabaseListEntry e[4];
         int32_t n = 4;
         return SyncReadDBList(0, 0, 1, e, &n);
       }},
      {"OpenDB",
       0x17,
       0x20,
       {7},
       1,
       [] {
         uint8_t h;
         return SyncOpenDB("a", 0, &h, 0x80);
       }},
      {"CreateDB",
       0x18,
       0x20,
       {7},
       1,
       [] {
         CreateDbBlock db{};
         db.name[0] = 'a';
         return SyncCreateDB(&db);
       }},
      {"ReadAppBlock", 0x1B, 0x20, Cat({BE16(3), {1, 2, 3}}), 2,
       [] {
         auto b = BigBlock();
         return SyncReadDBAppInfoBlock(1, &b);
       }},
      {"ReadSortBlock", 0x1D, 0x20, Cat({BE16(3), {1, 2, 3}}), 2,
       [] {
         auto b = BigBlock();
         return SyncReadDBSortInfoBlock(1, &b);
       }},
      {"ReadNextModifiedRec", 0x1F, 0x20, kRecord, 10,
       [] {
         auto r = BigRecord();
         return SyncReadNextModifiedRec(&r);
       }},
      {"ReadRecordByIndex", 0x20, 0x20, kRecord, 10,
       [] {
         auto r = BigRecord();
         return SyncReadRecordByIndex(&r);
       }},
      {"ReadNextRecInCategory", 0x32, 0x20, kRecord, 10,
       [] {
         auto r = BigRecord();
         return SyncReadNextRecInCategory(&r);
       }},
      {"ReadNextModifiedRecInCategory", 0x33, 0x20, kRecord, 10,
       [] {
         auto r = BigRecord();
         return SyncReadNextModifiedRecInCategory(&r);
       }},
      {"ReadResource", 0x23, 0x20, Cat({BE32(0x636F6465), BE16(1), BE16(0), BE16(2), {9, 9}}), 10,
       [] {
         auto r = BigRecord();
         return SyncReadResRecordByIndex(&r, 1);
       }},
      {"WriteRecord", 0x21, 0x20, BE32(0x00A00002), 4,
       [] {
         auto r = BigRecord();
         r.dataSize = 1;
         return SyncWriteRec(&r);
       }},
      {"CallApplication", 0x28, 0x20, Cat({BE16(1), BE16(0), BE16(2), {5, 6}}), 6,
       [] {
         AppCallBlock call{1, 1, 0, 0, nullptr};
         AppCallBlock result{0, 0, 0, 0xFFFF, gBig};
         return SyncCallApplication(&call, &result);
       }},
      {"CallRemoteModule", 0x28, 0x21, Cat({BE32(0), BE32(2), Bytes(8, 0), {5, 6}}), 16,
       [] {
         ModuleCallBlock call{};
         call.resultBufferSize = 0xFFFF;
         call.resultBuffer = gBig;
         return SyncCallRemoteModule(&call);
       }},
      {"ReadOpenDBInfo", 0x2B, 0x20, BE16(9), 2,
       [] {
         uint16_t n;
         return SyncGetDBRecordCount(1, &n);
       }},
      {"ReadRecordIdList", 0x31, 0x20, Cat({BE16(2), BE32(7), BE32(8)}), 2,
       [] {
         uint32_t ids[2];
         RecordIdListBlock l{1, 0, 2, 0, 0, ids};
         return SyncReadPositionXMap(&l);
       }},
      {"ReadAppPreference", 0x34, 0x20, Cat({BE16(1), BE16(3), BE16(3), {1, 2, 3}}), 6,
       [] {
         PreferenceBlock p{};
         p.bufferSize = 0xFFFF;
         p.buffer = gBig;
         return SyncReadAppPreference(&p);
       }},
      {"ReadNetSyncInfo", 0x36, 0x20,
       Cat({{1},
            Bytes(17, 0),
            BE16(3),
            BE16(2),
            BE16(2),
            Text("pc", true),
            Text("a", true),
            Text("m", true)}),
       24,
       [] {
         NetSyncBlock n{};
         return SyncReadNetSyncInfo(&n);
       }},
      {"ReadFeature", 0x38, 0x20, BE32(5), 4,
       [] {
         uint32_t v;
         return SyncReadFeature(1, 0, &v);
       }},
      {"FindDB", 0x39, 0x20,
       Cat({{0, 0},
            BE32(1),
            BE32(2),
            {0, 1},
            BE16(8),
            BE32(3),
            BE32(4),
            BE16(1),
            BE32(5),
            Bytes(24, 0),
            BE16(0),
            Text("db", true)}),
       54,
       [] {
         FindDbQuery q{};
         FindDbResult r;
         return SyncReadOpenDbInfo(&q, &r);
       },
       true},
  };
}

class SyncReplyTruncationTest : public SyncTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    ASSERT_EQ(StartScripted(), 0);
    transport->exactBuffers = true;
  }
  Bytes Block(const Bytes& data) const {
    std::vector<Arg> args = GetParam().before;
    args.push_back({GetParam().argument, data});
    return ReplyBlock(GetParam().command, 0, args);
  }
  SyncResult Answer(const Bytes& block) {
    script.replies.clear();
    script.replies.push_back(block);
    return GetParam().call();
  }
  SyncResult ShortArgumentResult() const { return GetParam().optional ? 0 : SR_ARG_MISSING; }
};

TEST_P(SyncReplyTruncationTest, WholeReplyIsTaken) {
  EXPECT_EQ(Answer(Block(GetParam().data)), 0);
}

TEST_P(SyncReplyTruncationTest, BlockCutAtEveryLength) {
  const Bytes whole = Block(GetParam().data);
  for (size_t length = 0; length < whole.size(); ++length) {
    // Without its whole header a reply is missing, optional arguments or not.
    EXPECT_EQ(Answer(Bytes(whole.begin(), whole.begin() + static_cast<long>(length))),
              length < 4 ? SR_ARG_MISSING : ShortArgumentResult())
        << "cut to " << length;
  }
}

TEST_P(SyncReplyTruncationTest, ArgumentShorterThanItsFixedFields) {
  const Bytes& data = GetParam().data;
  for (uint32_t length = 0; length < GetParam().fixed; ++length) {
    EXPECT_EQ(Answer(Block(Bytes(data.begin(), data.begin() + length))), ShortArgumentResult())
        << "argument of " << length;
  }
}

// Cuts inside the variable part: lengths claimed for names, data and lists
// reach past the argument; the copies stop at its end.
TEST_P(SyncReplyTruncationTest, ArgumentCutInsideItsVariablePart) {
  const Bytes& data = GetParam().data;
  for (size_t length = GetParam().fixed; length < data.size(); ++length) {
    Answer(Block(Bytes(data.begin(), data.begin() + static_cast<long>(length))));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReply, SyncReplyTruncationTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class SyncSysInfoTruncationTest : public SyncTest {};

TEST_F(SyncSysInfoTruncationTest, SystemInformationCutAtEveryLength) {
  const Bytes arg = Cat({BE32(0x03503000), BE32(7), {0, 4}, Text("abcd", false)});
  for (size_t length = 0; length < 10; ++length) {
    script.sysInfo =
        ReplyBlock(0x12, 0, {{0x20, Bytes(arg.begin(), arg.begin() + static_cast<long>(length))}});
    EXPECT_EQ(StartScripted(), SR_ARG_MISSING) << "argument of " << length;
    EXPECT_EQ(SyncDeInit(), SR_NOT_INITIALIZED);
  }
  const Bytes whole = ReplyBlock(0x12, 0, {{0x20, arg}});
  for (size_t length = 0; length < whole.size(); ++length) {
    script.sysInfo = Bytes(whole.begin(), whole.begin() + static_cast<long>(length));
    EXPECT_EQ(StartScripted(), SR_ARG_MISSING) << "cut to " << length;
  }
  script.sysInfo = ReplyBlock(0x12, 0, {{0x20, Bytes(arg.begin(), arg.end() - 2)}});
  EXPECT_EQ(StartScripted(), 0);  // a product id cut short is kept as far as it goes
  uint8_t id[8] = {};
  SystemInfoBlock info{};
  info.productIdBufSize = sizeof id;
  info.productId = id;
  EXPECT_EQ(SyncReadSystemInfo(&info), 0);
  EXPECT_EQ(info.productIdLength, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(id)), "ab");
}

}  // namespace
}  // namespace synctest
