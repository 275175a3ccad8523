// Every reply the library parses, cut short: the block at every shorter
// length, its expected argument at every length short of its fixed fields,
// and at every length inside its variable part. Each cut gives its exact
// result, and the caller's outputs hold what was delivered and nothing more:
// the bytes beyond keep what the caller had there. The replies are lent in
// buffers of exactly their size; under the address sanitizer a read one byte
// beyond is caught too.
#include <algorithm>

#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

constexpr uint8_t kOld = 0xEE;  // what the caller's memory held before the call
uint8_t gBig[0x10000];

void Soil(void* p, size_t n) {
  std::memset(p, kOld, n);
}

// Bytes [from, to) of p still hold kOld.
::testing::AssertionResult Untouched(const void* p, size_t from, size_t to) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t i = from; i < to; ++i) {
    if (bytes[i] != kOld) return ::testing::AssertionFailure() << "byte " << i << " was written";
  }
  return ::testing::AssertionSuccess();
}

Bytes Head(const Bytes& b, size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
}
Bytes Field(const void* p, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  return Bytes(bytes, bytes + n);
}

// What a cut reply still holds of the argument under test.
struct Delivered {
  bool argument;      // the argument was found whole
  uint32_t variable;  // bytes of it past its fixed fields
};
// Makes the call with soiled outputs, checks them against what was
// delivered, and returns the call's result.
using Call = std::function<SyncResult(const Delivered&)>;

struct CutCase {
  const char* name;
  uint8_t command;
  uint8_t argument;
  Bytes data;      // a whole, valid argument
  uint32_t fixed;  // the bytes of its fixed fields
  Call call;
  bool optional = false;         // a short argument reads as absent: result 0
  std::vector<Arg> before = {};  // arguments in front of the one cut
  Bytes then = {};               // the answer to a second exchange, if any
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

const Bytes kDate = {0x07, 0xD0, 1, 2, 3, 4, 5, 0};  // 2000-01-02 03:04:05
constexpr SyncTime kDateTime = 946782245;            // the same in UTC

// Record reads: 10 fixed bytes, then 4 of data, all of which the size states.
const Bytes kRecordData = {1, 2, 3, 4};
const Bytes kRecord = Cat({BE32(0x00A00001), BE16(3), BE16(4), {0x40, 2}, kRecordData});

Call RecordRead(SyncResult (*read)(HandheldRecordBlock*)) {
  return [read](const Delivered& d) {
    Soil(gBig, sizeof gBig);
    HandheldRecordBlock r{};
    r.handle = 1;
    r.bufferSize = 0xFFFF;
    r.buffer = gBig;
    const SyncResult result = read(&r);
    const uint32_t got = result == 0 ? d.variable : 0;
    EXPECT_EQ(+r.dataSize, got);  // all four were owed
    EXPECT_EQ(+r.recordId, result == 0 ? 0x00A00001u : 0u);
    EXPECT_EQ(Field(gBig, got), Head(kRecordData, got));
    EXPECT_TRUE(Untouched(gBig, got, sizeof gBig));
    return result;
  };
}

// Blocks: a 2-byte size stating 3, then the 3 bytes.
const Bytes kBlockData = {1, 2, 3};

Call BlockRead(SyncResult (*read)(uint8_t, InfoBlockBuffer*)) {
  return [read](const Delivered& d) {
    Soil(gBig, sizeof gBig);
    InfoBlockBuffer b{};
    b.bufferSize = 0xFFFF;
    b.buffer = gBig;
    const SyncResult result = read(1, &b);
    const uint32_t got = result == 0 ? d.variable : 0;
    EXPECT_EQ(+b.blockSize, got);
    EXPECT_EQ(Field(gBig, got), Head(kBlockData, got));
    EXPECT_TRUE(Untouched(gBig, got, sizeof gBig));
    return result;
  };
}

// A text field after a copy of `got` bytes of `text`: those bytes, a NUL
// after them unless they end in one, and beyond that what was there.
void ExpectText(const char* field, size_t width, const Bytes& text, size_t got) {
  EXPECT_EQ(Field(field, got), Head(text, got));
  if (got == 0 || text[got - 1] != 0) {
    EXPECT_EQ(field[got], '\0');
  }
  EXPECT_TRUE(Untouched(field, got + 1, width));
}

std::vector<CutCase> Cases() {
  return {
      {"ReadUserInfo", 0x10, 0x20,
       Cat({BE32(1), BE32(2), BE32(3), kDate, kDate, {4, 2}, Text("Ann", true), {0xAB, 0xCD}}), 30,
       [](const Delivered& d) {
         UserIdentityBlock u;
         Soil(&u, sizeof u);
         const SyncResult result = SyncReadUserID(&u);
         if (result != 0) {
           EXPECT_TRUE(Untouched(&u, 0, offsetof(UserIdentityBlock, reserved)));
           return result;
         }
         const uint32_t name = std::min<uint32_t>(d.variable, 4);
         const uint32_t password = d.variable > 4 ? d.variable - 4 : 0;
         EXPECT_EQ(+u.userNameLength, name);
         ExpectText(u.userName, sizeof u.userName, Text("Ann", true), name);
         EXPECT_EQ(+u.passwordLength, password);
         EXPECT_EQ(Field(u.password, password), Head({0xAB, 0xCD}, password));
         EXPECT_TRUE(Untouched(u.password, password, sizeof u.password));
         EXPECT_EQ(+u.lastSyncDate, kDateTime);
         return result;
       }},
      {"GetSysDateTime", 0x13, 0x20, kDate, 8,
       [](const Delivered&) {
         SyncTime t = 12345;
         const SyncResult result = SyncReadSysDateTime(&t);
         EXPECT_EQ(t, result == 0 ? kDateTime : 12345);
         return result;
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
       [](const Delivered& d) {
         StorageCardBlock c;
         Soil(&c, sizeof c);
         c.card = 0;
         const SyncResult result = SyncReadSingleCardInfo(&c);
         if (result != 0) {
           EXPECT_TRUE(Untouched(c.cardName, 0, sizeof c.cardName));
           EXPECT_TRUE(Untouched(c.makerName, 0, sizeof c.makerName));
           return result;
         }
         // A name is taken only whole; else its field is empty.
         EXPECT_EQ(
             std::string(c.cardName, sizeof c.cardName),
             std::string(d.variable >= 2 ? "cd" : "").append(d.variable >= 2 ? 30 : 32, '\0'));
         EXPECT_EQ(std::string(c.makerName, sizeof c.makerName),
                   std::string(d.variable >= 3 ? "m" : "").append(d.variable >= 3 ? 31 : 32, '\0'));
         EXPECT_EQ(+c.romDatabaseCount, 1);
         EXPECT_EQ(+c.ramDatabaseCount, 2);
         return result;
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
       [](const Delivered& d) {
         DatabaseListEntry e[4];
         Soil(e, sizeof e);
         int32_t n = 4;
         const SyncResult result = SyncReadDBList(0, 0, 1, e, &n);
         // An entry is taken when its 44 fixed bytes are there, with as
         // much of its name as follows them.
         const int32_t taken = result == 0 && d.variable >= 44 ? 1 : 0;
         EXPECT_EQ(n, taken);
         if (taken == 1) {
           const size_t name = d.variable - 44;
           EXPECT_EQ(Field(e[0].name, sizeof e[0].name),
                     Cat({Head(Text("abc", true), name), Bytes(32 - name, 0)}));
           EXPECT_EQ(+e[0].attributes, 8);
         }
         EXPECT_TRUE(Untouched(&e[taken], 0, sizeof e - taken * sizeof e[0]));
         return result;
       }},
      {"OpenDB",
       0x17,
       0x20,
       {7},
       1,
       [](const Delivered&) {
         uint8_t h = kOld;
         const SyncResult result = SyncOpenDB("a", 0, &h, 0x80);
         EXPECT_EQ(h, result == 0 ? 7 : kOld);
         return result;
       }},
      {"CreateDB",
       0x18,
       0x20,
       {7},
       1,
       [](const Delivered&) {
         CreateDbBlock db{};
         db.handle = kOld;
         db.name[0] = 'a';
         const SyncResult result = SyncCreateDB(&db);
         EXPECT_EQ(+db.handle, result == 0 ? 7 : kOld);
         return result;
       }},
      {"ReadAppBlock", 0x1B, 0x20, Cat({BE16(3), kBlockData}), 2,
       BlockRead(SyncReadDBAppInfoBlock)},
      {"ReadSortBlock", 0x1D, 0x20, Cat({BE16(3), kBlockData}), 2,
       BlockRead(SyncReadDBSortInfoBlock)},
      {"ReadNextModifiedRec", 0x1F, 0x20, kRecord, 10, RecordRead(SyncReadNextModifiedRec)},
      {"ReadRecordById", 0x20, 0x20, kRecord, 10, RecordRead(SyncReadRecordById)},
      {"ReadRecordByIndex", 0x20, 0x20, kRecord, 10, RecordRead(SyncReadRecordByIndex)},
      {"ReadNextRecInCategory", 0x32, 0x20, kRecord, 10, RecordRead(SyncReadNextRecInCategory)},
      {"ReadNextModifiedRecInCategory", 0x33, 0x20, kRecord, 10,
       RecordRead(SyncReadNextModifiedRecInCategory)},
      {"ReadResource", 0x23, 0x20, Cat({BE32(0x636F6465), BE16(1), BE16(0), BE16(2), {9, 9}}), 10,
       [](const Delivered& d) {
         Soil(gBig, sizeof gBig);
         HandheldRecordBlock r{};
         r.handle = 1;
         r.bufferSize = 0xFFFF;
         r.buffer = gBig;
         const SyncResult result = SyncReadResRecordByIndex(&r, 1);
         const uint32_t got = result == 0 ? d.variable : 0;
         EXPECT_EQ(+r.dataSize, got);
         EXPECT_EQ(+r.recordId, result == 0 ? 0x636F6465u : 0u);
         EXPECT_EQ(Field(gBig, got), Bytes(got, 9));
         EXPECT_TRUE(Untouched(gBig, got, sizeof gBig));
         return result;
       }},
      {"WriteRecord", 0x21, 0x20, BE32(0x00A00002), 4,
       [](const Delivered&) {
         uint8_t one = 1;
         HandheldRecordBlock r{};
         r.handle = 1;
         r.recordId = 0x11111111;
         r.dataSize = 1;
         r.buffer = &one;
         const SyncResult result = SyncWriteRec(&r);
         EXPECT_EQ(+r.recordId, result == 0 ? 0x00A00002u : 0x11111111u);
         return result;
       }},
      // The result data is taken only when its size agrees with the
      // argument; else nothing is copied, and the data size says so.
      {"CallApplication", 0x28, 0x20, Cat({BE16(1), BE16(0), BE16(2), {5, 6}}), 6,
       [](const Delivered& d) {
         Soil(gBig, sizeof gBig);
         AppCallBlock call{1, 1, 0, 0, nullptr};
         AppCallBlock result{0, 0, 0, 0xFFFF, gBig};
         const SyncResult r = SyncCallApplication(&call, &result);
         const uint32_t got = r == 0 && d.variable == 2 ? 2 : 0;
         EXPECT_EQ(+result.dataSize, r == 0 ? got : 0xFFFF);
         EXPECT_EQ(Field(gBig, got), Head({5, 6}, got));
         EXPECT_TRUE(Untouched(gBig, got, sizeof gBig));
         return r;
       }},
      {"CallRemoteModule", 0x28, 0x21, Cat({BE32(0), BE32(2), Bytes(8, 0), {5, 6}}), 16,
       [](const Delivered& d) {
         Soil(gBig, sizeof gBig);
         ModuleCallBlock call{};
         call.resultBufferSize = 0xFFFF;
         call.resultBuffer = gBig;
         const SyncResult result = SyncCallRemoteModule(&call);
         const uint32_t got = result == 0 ? d.variable : 0;
         EXPECT_EQ(+call.resultSize, got);
         EXPECT_EQ(Field(gBig, got), Head({5, 6}, got));
         EXPECT_TRUE(Untouched(gBig, got, sizeof gBig));
         return result;
       }},
      {"ReadOpenDBInfo", 0x2B, 0x20, BE16(9), 2,
       [](const Delivered&) {
         uint16_t n = kOld;
         const SyncResult result = SyncGetDBRecordCount(1, &n);
         EXPECT_EQ(n, result == 0 ? 9 : kOld);
         return result;
       }},
      // Two ids wanted; after a reply with one, the handheld has no more.
      {"ReadRecordIdList",
       0x31,
       0x20,
       Cat({BE16(2), BE32(7), BE32(8)}),
       2,
       [](const Delivered& d) {
         uint32_t ids[4];
         Soil(ids, sizeof ids);
         RecordIdListBlock l{1, 0, 2, 0, 0, ids};
         const SyncResult result = SyncReadPositionXMap(&l);
         const uint32_t got = result == 0 ? d.variable / 4 : 0;
         EXPECT_EQ(+l.nextIndex, got);
         EXPECT_EQ(Field(ids, got * 4), Head(Cat({BE32(7), BE32(8)}), got * 4));
         EXPECT_TRUE(Untouched(ids, got * 4, sizeof ids));
         return result;
       },
       false,
       {},
       ReplyBlock(0x31, 5, {})},
      {"ReadAppPreference", 0x34, 0x20, Cat({BE16(1), BE16(3), BE16(3), {1, 2, 3}}), 6,
       [](const Delivered& d) {
         Soil(gBig, sizeof gBig);
         PreferenceBlock p{};
         p.bytesWanted = 3;
         p.bytesCopied = kOld;
         p.bufferSize = 0xFFFF;
         p.buffer = gBig;
         const SyncResult result = SyncReadAppPreference(&p);
         const uint32_t got = result == 0 ? d.variable : 0;
         EXPECT_EQ(+p.bytesCopied, result == 0 ? got : kOld);
         EXPECT_EQ(Field(gBig, got), Head({1, 2, 3}, got));
         EXPECT_TRUE(Untouched(gBig, got, sizeof gBig));
         return result;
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
       [](const Delivered& d) {
         NetSyncBlock n;
         Soil(&n, sizeof n);
         const SyncResult result = SyncReadNetSyncInfo(&n);
         EXPECT_EQ(Field(n.reserved, sizeof n.reserved), Bytes(sizeof n.reserved, 0));
         if (result != 0) {
           EXPECT_TRUE(Untouched(&n, 0, offsetof(NetSyncBlock, reserved)));
           return result;
         }
         const uint32_t v = d.variable;
         ExpectText(n.hostName, sizeof n.hostName, Text("pc", true), std::min<uint32_t>(v, 3));
         ExpectText(n.hostAddress, sizeof n.hostAddress, Text("a", true),
                    v > 3 ? std::min<uint32_t>(v - 3, 2) : 0);
         ExpectText(n.subnetMask, sizeof n.subnetMask, Text("m", true),
                    v > 5 ? std::min<uint32_t>(v - 5, 2) : 0);
         return result;
       }},
      {"ReadFeature", 0x38, 0x20, BE32(5), 4,
       [](const Delivered&) {
         uint32_t v = kOld;
         const SyncResult result = SyncReadFeature(1, 0, &v);
         EXPECT_EQ(v, result == 0 ? 5u : kOld);
         return result;
       }},
      // Neither argument is expected: one cut short reads as absent, and the
      // result is then all zero.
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
       [](const Delivered& d) {
         FindDbQuery q{};
         FindDbResult r;
         Soil(&r, sizeof r);
         const SyncResult result = SyncReadOpenDbInfo(&q, &r);
         const std::string name = d.argument ? std::string("db").substr(0, d.variable) : "";
         EXPECT_EQ(std::string(r.name, sizeof r.name), name + std::string(32 - name.size(), 0));
         EXPECT_EQ(+r.type, d.argument ? 3u : 0u);
         EXPECT_EQ(+r.databaseIdA, d.argument ? 1u : 0u);
         return result;
       },
       true},
  };
}

class SyncReplyTruncationTest : public ScriptedSyncTest,
                                public ::testing::WithParamInterface<CutCase> {
 protected:
  void SetUp() override {
    ScriptedSyncTest::SetUp();
    transport->exactBuffers = true;
  }
  Bytes Block(const Bytes& data) const {
    std::vector<Arg> args = GetParam().before;
    args.push_back({GetParam().argument, data});
    return ReplyBlock(GetParam().command, 0, args);
  }
  SyncResult Answer(const Bytes& block, const Delivered& delivered) {
    script.replies.clear();
    script.replies.push_back(block);
    if (!GetParam().then.empty()) script.replies.push_back(GetParam().then);
    return GetParam().call(delivered);
  }
  SyncResult ShortArgumentResult() const { return GetParam().optional ? 0 : SR_ARG_MISSING; }
  uint32_t WholeVariable() const {
    return static_cast<uint32_t>(GetParam().data.size()) - GetParam().fixed;
  }
};

TEST_P(SyncReplyTruncationTest, WholeReplyIsTaken) {
  EXPECT_EQ(Answer(Block(GetParam().data), {true, WholeVariable()}), 0);
}

TEST_P(SyncReplyTruncationTest, BlockCutAtEveryLength) {
  const Bytes whole = Block(GetParam().data);
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    // Without its whole header a reply is missing, optional arguments or not.
    EXPECT_EQ(Answer(Head(whole, length), {false, 0}),
              length < 4 ? SR_ARG_MISSING : ShortArgumentResult());
  }
}

TEST_P(SyncReplyTruncationTest, ArgumentShorterThanItsFixedFields) {
  for (uint32_t length = 0; length < GetParam().fixed; ++length) {
    SCOPED_TRACE("argument of " + std::to_string(length));
    EXPECT_EQ(Answer(Block(Head(GetParam().data, length)), {false, 0}), ShortArgumentResult());
  }
}

// Lengths stated for names, data and lists reach past the argument: the
// copies stop at its end and the sizes given back say so.
TEST_P(SyncReplyTruncationTest, ArgumentCutInsideItsVariablePart) {
  for (uint32_t variable = 0; variable < WholeVariable(); ++variable) {
    SCOPED_TRACE("variable part of " + std::to_string(variable));
    EXPECT_EQ(Answer(Block(Head(GetParam().data, GetParam().fixed + variable)), {true, variable}),
              0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReply, SyncReplyTruncationTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class SyncSysInfoTruncationTest : public SyncTest {};

TEST_F(SyncSysInfoTruncationTest, SystemInformationCutAtEveryLength) {
  const Bytes arg = Cat({BE32(0x03503000), BE32(7), {0, 4}, Text("abcd", false)});
  for (size_t length = 0; length < 10; ++length) {
    script.sysInfo = ReplyBlock(0x12, 0, {{0x20, Head(arg, length)}});
    EXPECT_EQ(StartScripted(), SR_ARG_MISSING) << "argument of " << length;
    EXPECT_EQ(SyncDeInit(), SR_NOT_INITIALIZED);
  }
  const Bytes whole = ReplyBlock(0x12, 0, {{0x20, arg}});
  for (size_t length = 0; length < whole.size(); ++length) {
    script.sysInfo = Head(whole, length);
    EXPECT_EQ(StartScripted(), SR_ARG_MISSING) << "cut to " << length;
  }
  // A product id cut short is kept as far as it goes, and its length says so.
  for (size_t kept = 0; kept <= 4; ++kept) {
    SCOPED_TRACE("product id of " + std::to_string(kept));
    script.sysInfo = ReplyBlock(0x12, 0, {{0x20, Head(arg, 10 + kept)}});
    ASSERT_EQ(StartScripted(), 0);
    uint8_t id[8];
    Soil(id, sizeof id);
    SystemInfoBlock info{};
    info.productIdBufSize = sizeof id;
    info.productId = id;
    EXPECT_EQ(SyncReadSystemInfo(&info), 0);
    EXPECT_EQ(+info.productIdLength, kept);
    EXPECT_EQ(Field(id, kept), Head(Text("abcd", false), kept));
    EXPECT_TRUE(Untouched(id, kept, sizeof id));
    SyncDeInit();
  }
}

}  // namespace
}  // namespace synctest
