// Reads whose reply states a data size: the size given back is the stated one
// when the handheld delivered what it owed (the stated size, or less when the
// request asked for less), and the bytes delivered when the reply stops
// short, so that no caller takes its buffer's old bytes for data.
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

constexpr uint8_t kOld = 0xEE;  // what the caller's buffer held before

// The reply bytes below follow the reply table; data bytes are 'd'.
Bytes RecordReply(uint8_t command, uint16_t stated, size_t delivered) {
  return ReplyBlock(
      command, 0,
      {{0x20, Cat({BE32(0x00A00007), BE16(3), BE16(stated), {0x40, 2}, Bytes(delivered, 'd')}),
        true}});
}
Bytes ResourceReply(uint16_t stated, size_t delivered) {
  return ReplyBlock(
      0x23, 0,
      {{0x20, Cat({BE32(0x636F6465), BE16(1000), BE16(4), BE16(stated), Bytes(delivered, 'd')}),
        true}});
}
Bytes BlockReply(uint8_t command, uint16_t stated, size_t delivered) {
  return ReplyBlock(command, 0, {{0x20, Cat({BE16(stated), Bytes(delivered, 'd')}), true}});
}
Bytes PreferenceReply(uint16_t handheldSize, uint16_t returned, size_t delivered) {
  return ReplyBlock(
      0x34, 0,
      {{0x20, Cat({BE16(1), BE16(handheldSize), BE16(returned), Bytes(delivered, 'd')}), true}});
}
Bytes CallReply(uint16_t stated, size_t delivered) {
  return ReplyBlock(0x28, 0,
                    {{0x20, Cat({BE16(1), BE16(0), BE16(stated), Bytes(delivered, 'd')}), true}});
}
Bytes ModuleReply(uint32_t stated, size_t delivered) {
  return ReplyBlock(
      0x28, 0, {{0x21, Cat({BE32(0), BE32(stated), Bytes(8, 0), Bytes(delivered, 'd')}), true}});
}

struct Outcome {
  SyncResult result;
  uint32_t size;  // the size the call gave back
};
using Read = std::function<Outcome(uint8_t* buffer, uint16_t room)>;

Read RecordRead(SyncResult (*read)(HandheldRecordBlock*)) {
  return [read](uint8_t* buffer, uint16_t room) {
    HandheldRecordBlock rec{};
    rec.handle = 1;
    rec.bufferSize = room;
    rec.buffer = buffer;
    const SyncResult result = read(&rec);
    return Outcome{result, rec.dataSize};
  };
}
Read ResourceRead(int32_t withData) {
  return [withData](uint8_t* buffer, uint16_t room) {
    HandheldRecordBlock res{};
    res.handle = 1;
    res.bufferSize = room;
    res.buffer = buffer;
    const SyncResult result = SyncReadResRecordByIndex(&res, withData);
    return Outcome{result, res.dataSize};
  };
}
Read BlockRead(SyncResult (*read)(uint8_t, InfoBlockBuffer*)) {
  return [read](uint8_t* buffer, uint16_t room) {
    InfoBlockBuffer block{};
    block.bufferSize = room;
    block.buffer = buffer;
    const SyncResult result = read(1, &block);
    return Outcome{result, block.blockSize};
  };
}
Outcome PreferenceRead(uint8_t* buffer, uint16_t room) {
  PreferenceBlock pref{};
  pref.bytesWanted = room;
  pref.bufferSize = room;
  pref.buffer = buffer;
  const SyncResult result = SyncReadAppPreference(&pref);
  return Outcome{result, pref.bytesCopied};
}
Outcome ApplicationCall(uint8_t* buffer, uint16_t room) {
  AppCallBlock call{1, 1, 0, 0, nullptr};
  AppCallBlock result{0, 0, 0, room, buffer};
  const SyncResult r = SyncCallApplication(&call, &result);
  return Outcome{r, result.dataSize};
}
Outcome ModuleCall(uint8_t* buffer, uint16_t room) {
  ModuleCallBlock call{};
  call.resultBufferSize = room;
  call.resultBuffer = buffer;
  const SyncResult result = SyncCallRemoteModule(&call);
  return Outcome{result, call.resultSize};
}

struct SizeCase {
  const char* name;
  Bytes reply;
  uint16_t room;  // the caller's buffer, which the reads by id and index ask for
  Read read;
  uint32_t size;  // the size given back
  size_t copied;  // data bytes at the buffer's start; the rest keeps its old bytes
  SyncResult result = 0;
};

std::vector<SizeCase> ShortReplies() {
  return {
      {"next modified record", RecordReply(0x1F, 40, 10), 64, RecordRead(SyncReadNextModifiedRec),
       10, 10},
      {"next record in category", RecordReply(0x32, 40, 10), 64,
       RecordRead(SyncReadNextRecInCategory), 10, 10},
      {"next modified record in category", RecordReply(0x33, 40, 10), 64,
       RecordRead(SyncReadNextModifiedRecInCategory), 10, 10},
      {"record by id", RecordReply(0x20, 40, 10), 64, RecordRead(SyncReadRecordById), 10, 10},
      {"record by index", RecordReply(0x20, 40, 10), 64, RecordRead(SyncReadRecordByIndex), 10, 10},
      // Short of what was asked for, though the record is larger than the buffer.
      {"record by index, larger than the buffer", RecordReply(0x20, 40, 10), 16,
       RecordRead(SyncReadRecordByIndex), 10, 10},
      // The whole record was owed: 20 of 40 is short, and 16 of them fit.
      {"next modified record, larger than the buffer", RecordReply(0x1F, 40, 20), 16,
       RecordRead(SyncReadNextModifiedRec), 20, 16},
      {"resource", ResourceReply(40, 10), 64, ResourceRead(1), 10, 10},
      {"app-info block", BlockReply(0x1B, 40, 10), 64, BlockRead(SyncReadDBAppInfoBlock), 10, 10},
      {"sort block", BlockReply(0x1D, 40, 10), 64, BlockRead(SyncReadDBSortInfoBlock), 10, 10},
      {"preference", PreferenceReply(40, 40, 10), 64, PreferenceRead, 10, 10},
      {"module call result", ModuleReply(40, 10), 64, ModuleCall, 10, 10},
      // A result whose size the argument does not hold is not taken at all.
      {"application call result", CallReply(40, 10), 64, ApplicationCall, 0, 0},
  };
}

// Replies that deliver what they owe keep the stated size.
std::vector<SizeCase> WholeReplies() {
  return {
      {"record larger than the buffer", RecordReply(0x20, 40, 16), 16,
       RecordRead(SyncReadRecordByIndex), 40, 16},
      {"next record larger than the buffer", RecordReply(0x1F, 40, 40), 16,
       RecordRead(SyncReadNextModifiedRec), 40, 16},
      {"record that fits", RecordReply(0x20, 40, 40), 64, RecordRead(SyncReadRecordById), 40, 40},
      {"empty record", RecordReply(0x20, 0, 0), 64, RecordRead(SyncReadRecordById), 0, 0},
      {"resource asked without data", ResourceReply(40, 0), 64, ResourceRead(0), 40, 0},
      {"resource larger than the buffer", ResourceReply(40, 16), 16, ResourceRead(1), 40, 16},
      {"block larger than the buffer", BlockReply(0x1B, 1000, 16), 16,
       BlockRead(SyncReadDBAppInfoBlock), 1000, 16},
      {"preference larger than the buffer", PreferenceReply(40, 16, 16), 16, PreferenceRead, 16,
       16},
      {"module result larger than the buffer", ModuleReply(40, 40), 16, ModuleCall, 40, 16,
       SR_BUFFER_TOO_SMALL},
      {"application call result", CallReply(10, 10), 64, ApplicationCall, 10, 10},
      {"application call without a result", CallReply(0, 0), 64, ApplicationCall, 0, 0},
  };
}

class SyncReadSizeTest : public ScriptedSyncTest {
 protected:
  void Check(const SizeCase& c) {
    SCOPED_TRACE(c.name);
    Queue(c.reply);
    std::vector<uint8_t> buffer(c.room + 8, kOld);
    const Outcome got = c.read(buffer.data(), c.room);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.copied)),
              Bytes(c.copied, 'd'));
    EXPECT_EQ(Bytes(buffer.begin() + static_cast<long>(c.copied), buffer.end()),
              Bytes(buffer.size() - c.copied, kOld));
  }
};

TEST_F(SyncReadSizeTest, ShortReplyGivesTheBytesDelivered) {
  for (const SizeCase& c : ShortReplies()) Check(c);
}

TEST_F(SyncReadSizeTest, WholeReplyGivesTheStatedSize) {
  for (const SizeCase& c : WholeReplies()) Check(c);
}

// The written-back block is what was read: a short read sends only the bytes
// delivered, never the buffer's old bytes.
TEST_F(SyncReadSizeTest, BlockWrittenBackAfterAShortReadSendsWhatWasDelivered) {
  Queue(BlockReply(0x1B, 40, 10));
  std::vector<uint8_t> buffer(800, kOld);
  InfoBlockBuffer block{};
  block.bufferSize = 800;
  block.buffer = buffer.data();
  ASSERT_EQ(SyncReadDBAppInfoBlock(1, &block), 0);
  ASSERT_EQ(SyncWriteDBAppInfoBlock(1, &block), 0);
  EXPECT_EQ(LastSent(),
            Cat({{0x1C, 0x01, 0xA0, 0x00}, BE16(14), {0x01, 0x00}, BE16(10), Bytes(10, 'd')}));
}

TEST_F(SyncReadSizeTest, ProductIdCutShortGivesTheBytesDelivered) {
  SyncDeInit();
  const Bytes compat = Cat({BE16(1), BE16(2), BE16(3), BE16(1), BE32(0xFFE1)});
  script.sysInfo = ReplyBlock(
      0x12, 0,
      {{0x20, Cat({BE32(0x03503000), BE32(7), {0x00, 12}, Text("abc", false)})}, {0x21, compat}});
  ASSERT_EQ(StartScripted(), 0);
  uint8_t id[16];
  std::memset(id, kOld, sizeof id);
  SystemInfoBlock info{};
  info.productIdBufSize = sizeof id;
  info.productId = id;
  ASSERT_EQ(SyncReadSystemInfo(&info), 0);
  EXPECT_EQ(+info.productIdLength, 3);
  EXPECT_EQ(Bytes(id, id + 16), Cat({Text("abc", false), Bytes(13, kOld)}));
}

}  // namespace
}  // namespace synctest
