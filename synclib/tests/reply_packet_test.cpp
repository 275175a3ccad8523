// Reply blocks written down from the reply table: the header, the bounded
// argument lookup and the decoding of each reply.
#include "synclib/core/replies.h"
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

using namespace dbrelay;

// Lends the block first and parses second, since Parse without a buffer fails. The result covers
// the form of the reply only; an error sent by the handheld is read from ErrorWord.
template <typename ReplyT>
int32_t ParseInto(ReplyT& reply, const Bytes& block) {
  reply.TakeReplyBuffer(Lend(block), static_cast<uint32_t>(block.size()));
  return reply.Parse();
}

// The two marker bytes stand for a failed lookup, which keeps an absent argument distinct from one
// found with no data. No block here may carry them as data.
Bytes Found(const CSyncResponse& reply, uint8_t id) {
  ByteView view;
  if (!reply.FindArgument(id, &view)) return {0xDE, 0xAD};
  return Bytes(view.data, view.data + view.size);
}

// Byte 0 is the command with reply bit 0x80, byte 1 the argument count and bytes 2 and 3 the error
// word, so arguments start at offset 4. Each has an id, a length and its data.
TEST(SyncReplyLookup, ArgumentAfterAnOddEndIsFoundPastThePad) {
  // 0x21 ends at offset 9; 0x20 starts at 10 after one pad byte.
  const Bytes block{0x90, 0x02, 0x00, 0x00, 0x21, 0x03, 1, 2, 3, 0xEE, 0x20, 0x02, 7, 8};
  CSyncResponse reply;
  ASSERT_EQ(ParseInto(reply, block), 0);
  EXPECT_EQ(Found(reply, 0x20), (Bytes{7, 8}));
  EXPECT_EQ(Found(reply, 0x21), (Bytes{1, 2, 3}));
  EXPECT_EQ(Found(reply, 0x22), (Bytes{0xDE, 0xAD}));
}

TEST(SyncReplyLookup, LongFormLengthIsSixteenBitsAfterAZeroByte) {
  Bytes data(300, 0x42);
  // 0xA0 is id 0x20 with the long-form bit 0x80. Its length 0x012C is 300, more than one byte can
  // state, and the lookup takes the id without that bit.
  const Bytes block = Cat({{0x90, 0x01, 0x00, 0x00, 0xA0, 0x00, 0x01, 0x2C}, data});
  CSyncResponse reply;
  ASSERT_EQ(ParseInto(reply, block), 0);
  EXPECT_EQ(Found(reply, 0x20), data);
}

TEST(SyncReplyLookup, NothingIsFoundBeyondTheReceivedLength) {
  struct Case {
    const char* name;
    Bytes block;
  };
  // Each block would lead a lookup trusting its stated lengths or count astray. In the first, five
  // data bytes are stated and four are present: the argument is refused whole, not shortened. In
  // the last, 0x20 is present but the count admits no arguments.
  const Case cases[] = {
      {"data runs past the end", {0x90, 0x01, 0x00, 0x00, 0x20, 0x05, 1, 2, 3, 4}},
      {"long head cut", {0x90, 0x01, 0x00, 0x00, 0xA0, 0x00, 0x00}},
      {"short head cut", {0x90, 0x01, 0x00, 0x00, 0x20}},
      {"count beyond the arguments", {0x90, 0x02, 0x00, 0x00, 0x21, 0x01, 9}},
      {"count zero", {0x90, 0x00, 0x00, 0x00, 0x20, 0x01, 9}},
  };
  for (const Case& c : cases) {
    CSyncResponse reply;
    // Parse succeeds even on these blocks because the base reply expects no argument; the bounds
    // are applied in FindArgument.
    ASSERT_EQ(ParseInto(reply, c.block), 0) << c.name;
    EXPECT_EQ(Found(reply, 0x20), (Bytes{0xDE, 0xAD})) << c.name;
  }
}

TEST(SyncReplyLookup, BlockWithoutReplyBitHasArgumentsFromOffsetTwo) {
  // Without bit 0x80 there is no error word: the argument follows the count directly and ErrorWord
  // reads 0.
  const Bytes block{0x10, 0x01, 0x20, 0x01, 0x33};
  CSyncResponse reply;
  ASSERT_EQ(ParseInto(reply, block), 0);
  EXPECT_EQ(reply.ErrorWord(), 0);
  EXPECT_EQ(Found(reply, 0x20), (Bytes{0x33}));
}

TEST(SyncReplyHeader, MissingOrShortReplyIsAnArgumentMissing) {
  CSyncResponse none;
  EXPECT_EQ(none.Parse(), SR_ARG_MISSING);
  CSyncResponse shortReply;
  // Three bytes are one short of the header with its error word.
  EXPECT_EQ(ParseInto(shortReply, Bytes{0x90, 0x00, 0x00}), SR_ARG_MISSING);
}

TEST(SyncReplyHeader, HandheldErrorEndsTheParseWithNothingDecoded) {
  CFeatureReply reply;
  // No argument is present either, yet the result is 0: the error word is examined before the
  // expected argument is looked for.
  EXPECT_EQ(ParseInto(reply, Bytes{0xB8, 0x00, 0x00, 0x05}), 0);
  EXPECT_EQ(reply.ErrorWord(), 5);
  // The argument is there, but a reply with an error decodes nothing.
  CFeatureReply withArg;
  EXPECT_EQ(ParseInto(withArg, Bytes{0xB8, 0x01, 0x00, 0x05, 0x20, 0x04, 1, 2, 3, 4}), 0);
  EXPECT_EQ(withArg.value, 0u);
}

TEST(SyncReplyHeader, ExpectedArgumentAbsentIsAnArgumentMissing) {
  CFeatureReply reply;
  EXPECT_EQ(ParseInto(reply, Bytes{0xB8, 0x00, 0x00, 0x00}), SR_ARG_MISSING);
  CFeatureReply wrongId;
  // An argument of the right length under another id does not stand in for 0x20.
  EXPECT_EQ(ParseInto(wrongId, Bytes{0xB8, 0x01, 0x00, 0x00, 0x21, 0x04, 1, 2, 3, 4}),
            SR_ARG_MISSING);
}

TEST(SyncReplyDecode, SysInfoCompatibilityArgumentCountsOnlyWhenTwelveBytes) {
  const Bytes info = Cat({BE32(0x03503000), BE32(7), {0, 2, 'i', 'd'}});
  CReadSysInfoReply ten;
  // The compatibility argument is four words and a dword, 12 bytes. One of ten is treated as
  // absent and does not fail the parse.
  ASSERT_EQ(ParseInto(ten, ReplyBlock(0x12, 0, {{0x20, info}, {0x21, Bytes(10, 1)}})), 0);
  EXPECT_FALSE(ten.hasCompat);
  CReadSysInfoReply twelve;
  ASSERT_EQ(
      ParseInto(twelve,
                ReplyBlock(0x12, 0,
                           {{0x20, info},
                            {0x21, Cat({BE16(1), BE16(2), BE16(3), BE16(4), BE32(0x12345678)})}})),
      0);
  EXPECT_TRUE(twelve.hasCompat);
  EXPECT_EQ(twelve.compatMinor, 4);
  EXPECT_EQ(twelve.maxRecordSize, 0x12345678u);
  EXPECT_EQ(twelve.romVersion, 0x03503000u);
  EXPECT_EQ(Bytes(twelve.productId.data, twelve.productId.data + twelve.productId.size),
            Text("id", false));
}

// The fields before the name take 44 bytes, so a truthful size is 44 plus the name's length. Size
// is a separate parameter so that a test can state a wrong one.
Bytes ListEntry(uint8_t size, uint16_t index, const Bytes& name) {
  return Cat({{size, 0x01},
              BE16(0x0008),
              BE32(0x44415441),
              BE32(0x6D656D6F),
              BE16(1),
              BE32(9),
              Bytes(24, 0),
              BE16(index),
              name});
}

TEST(SyncReplyDecode, DatabaseListEntriesFollowTheirSizeBytes) {
  // The word is the last index, 0x80 the flag that more entries follow, and 3 the entry count.
  const Bytes arg = Cat({BE16(5),
                         {0x80, 3},
                         ListEntry(44, 3, {}),
                         ListEntry(48, 4, Text("abc", true)),
                         ListEntry(44 + 40, 5, Bytes(40, 'n'))});
  CReadDBListReply reply;
  ASSERT_EQ(ParseInto(reply, ReplyBlock(0x16, 0, {{0x20, arg, true}})), 0);
  EXPECT_TRUE(reply.More());
  EXPECT_EQ(reply.lastIndex, 5);
  ASSERT_EQ(reply.entries.size(), 3u);
  EXPECT_EQ(reply.entries[0].name.size, 0u);  // size 44: an empty name
  EXPECT_EQ(reply.entries[1].index, 4);
  EXPECT_EQ(reply.entries[1].name.size, 4u);
  // The 40-byte name is limited to 32 when kept, while its size byte still states the full 84.
  EXPECT_EQ(reply.entries[2].name.size, 32u);  // at most 32 kept
  EXPECT_EQ(reply.entries[2].type, 0x44415441u);
}

TEST(SyncReplyDecode, DatabaseListEntryTooSmallEndsTheList) {
  const Bytes arg =
      Cat({BE16(5), {0x00, 3}, ListEntry(44, 3, {}), ListEntry(43, 4, {}), ListEntry(44, 5, {})});
  CReadDBListReply reply;
  ASSERT_EQ(ParseInto(reply, ReplyBlock(0x16, 0, {{0x20, arg, true}})), 0);
  // 43 is below the 44 fixed bytes, so reading stops there. The valid third entry is not reached,
  // and the entry before is kept without an error.
  EXPECT_EQ(reply.entries.size(), 1u);
}

// The record size counts from its own byte, after the first four: 26 fixed bytes plus both names,
// which follow each other without a terminator.
Bytes CardRecord(uint8_t recordSize, const std::string& name, const std::string& maker) {
  return Cat({{0, 0, 0, 1, recordSize, 0x00},
              BE16(2),
              Bytes(8, 0),
              BE32(1),
              BE32(2),
              BE32(3),
              {static_cast<uint8_t>(name.size()), static_cast<uint8_t>(maker.size())},
              Text(name, false),
              Text(maker, false)});
}

TEST(SyncReplyDecode, StorageInfoWithoutCountsReadsFfff) {
  CReadStorageInfoReply reply;
  ASSERT_EQ(ParseInto(reply, ReplyBlock(0x15, 0, {{0x20, CardRecord(26 + 5, "Card", "M")}})), 0);
  EXPECT_FALSE(reply.hasCounts);
  // 0xFFFF marks a count the handheld did not send, so it cannot be mistaken for zero databases.
  EXPECT_EQ(reply.romCount, 0xFFFF);
  EXPECT_EQ(reply.ramCount, 0xFFFF);
  EXPECT_EQ(reply.cardName.size, 4u);
  EXPECT_EQ(reply.makerName.size, 1u);
  EXPECT_EQ(reply.values[2], 3u);
}

TEST(SyncReplyDecode, StorageNameLongerThanItsRecordIsNotTaken) {
  CReadStorageInfoReply reply;
  ASSERT_EQ(ParseInto(reply, ReplyBlock(0x15, 0,
                                        {{0x20, CardRecord(26 + 2, "Card", "M")},
                                         {0x21, Cat({BE16(4), BE16(9)})}})),
            0);
  // A size of 26 + 2 leaves two bytes for names. The four-byte card name does not fit and is
  // dropped whole, while the one-byte maker name is judged separately and the counts are still
  // read.
  EXPECT_TRUE(reply.cardName.empty());
  EXPECT_EQ(reply.makerName.size, 1u);
  EXPECT_EQ(reply.ramCount, 9);
}

TEST(SyncReplyDecode, RecordWithSizeZeroHasNoData) {
  CRecordReply reply(0x20);
  ASSERT_EQ(
      ParseInto(reply,
                ReplyBlock(0x20, 0,
                           {{0x20, Cat({BE32(0x10), BE16(1), BE16(0), {0x40, 2}, Bytes(6, 7)})}})),
      0);
  // The stated size decides: the six bytes after the fixed fields are not data.
  EXPECT_TRUE(reply.RecordData().empty());
  EXPECT_EQ(reply.attributes, 0x40);
}

TEST(SyncReplyDecode, CallResultOfAnotherSizeThanItsArgumentIsNotTaken) {
  CCallApplicationReply mismatch;
  ASSERT_EQ(ParseInto(mismatch,
                      ReplyBlock(0x28, 0, {{0x20, Cat({BE16(1), BE16(2), BE16(5), Bytes(4, 9)})}})),
            0);
  // Five bytes are stated and four present, so none are given out; a result is taken only when
  // both sizes agree.
  EXPECT_TRUE(mismatch.ResultData().empty());
  CCallApplicationReply match;
  ASSERT_EQ(ParseInto(match,
                      ReplyBlock(0x28, 0, {{0x20, Cat({BE16(1), BE16(2), BE16(4), Bytes(4, 9)})}})),
            0);
  EXPECT_EQ(match.ResultData().size, 4u);
  EXPECT_EQ(match.resultCode, 2);
}

TEST(SyncReplyDecode, IdListHoldsNoMoreIdsThanArePresent) {
  CRecordIdListReply reply;
  ASSERT_EQ(ParseInto(reply, ReplyBlock(0x31, 0, {{0x20, Cat({BE16(3), BE32(1), BE32(2)})}})), 0);
  uint32_t count = 0;
  // Three ids are stated but eight bytes hold two, so both the view and the count are cut to what
  // is present.
  EXPECT_EQ(reply.Ids(&count).size, 8u);
  EXPECT_EQ(count, 2u);
  CRecordIdListReply none;
  ASSERT_EQ(ParseInto(none, ReplyBlock(0x31, 0, {{0x20, Cat({BE16(0), BE32(1)})}})), 0);
  EXPECT_TRUE(none.Ids(&count).empty());
  // The count still held 2 from the call above, so this also shows that an empty list writes zero
  // to it.
  EXPECT_EQ(count, 0u);
}

TEST(SyncReplyDecode, FindDbWithoutArgumentsLeavesEverythingZero) {
  CFindDbReply reply;
  // Both arguments are optional in this reply, so their absence is no error; the two flags tell
  // the caller what arrived.
  EXPECT_EQ(ParseInto(reply, ReplyBlock(0x39, 0, {})), 0);
  EXPECT_FALSE(reply.hasInfo);
  EXPECT_FALSE(reply.hasValues);
  EXPECT_EQ(reply.type, 0u);
}

}  // namespace
}  // namespace synctest
