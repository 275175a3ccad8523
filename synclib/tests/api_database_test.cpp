// The database, record, resource, block and preference operations against
// replies written down from the reply table.
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

using ::testing::ElementsAre;

using SyncDatabaseApiTest = ScriptedSyncTest;

// The first byte is the length of the whole entry, itself included: 44 fixed bytes plus the name
// and its NUL, so "a" gives 44 + 1 + 1 = 46. It is a single byte, so a name longer than 210
// characters would wrap it. The filled date is 2000-01-02 03:04:05, which the list test expects
// back as 946782245.
Bytes Entry(uint16_t index, uint8_t misc, const std::string& name) {
  return Cat({{static_cast<uint8_t>(44 + name.size() + 1), misc},
              BE16(0x0008),
              BE32(0x44415441),
              BE32(0x6D656D6F),
              BE16(2),
              BE32(77),
              {0x07, 0xD0, 1, 2, 3, 4, 5, 0},
              Bytes(8, 0),
              Bytes(8, 0),
              BE16(index),
              Text(name, true)});
}

// The last index is passed apart from the entries, so a test can let the two disagree or set the
// "more" bit (0x80) with no entries at all.
Bytes ListReply(uint16_t last, bool more, const std::vector<Bytes>& entries) {
  Bytes arg = Cat(
      {BE16(last), {static_cast<uint8_t>(more ? 0x80 : 0), static_cast<uint8_t>(entries.size())}});
  for (const Bytes& e : entries) arg = Cat({arg, e});
  return ReplyBlock(0x16, 0, {{0x20, arg, true}});
}

// Seven entries arrive as four and then three. The second request must start one past the last
// index of the first reply, 3 + 1 = 4, which is the final byte of sent[2].
TEST_F(SyncDatabaseApiTest, ListGoesOnWhileTheHandheldSaysMore) {
  Queue(
      ListReply(3, true, {Entry(0, 0, "a"), Entry(1, 0, "b"), Entry(2, 0, "c"), Entry(3, 0, "d")}));
  Queue(ListReply(9, false, {Entry(7, 0, "e"), Entry(8, 0, "f"), Entry(9, 0, "g")}));
  DatabaseListEntry list[10];
  // The fill pattern makes untouched bytes visible: a field that still reads 0xAB after the call
  // was not written.
  std::memset(list, 0xAB, sizeof list);
  int32_t count = 10;
  EXPECT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  EXPECT_EQ(count, 7);
  ASSERT_EQ(SentCount(), 3u);
  EXPECT_EQ(transport->sent[2], (Bytes{0x16, 0x01, 0x20, 0x04, 0xA0, 0x00, 0x00, 0x04}));
  EXPECT_STREQ(list[6].name, "g");
  // The entry's own index is kept, not its place in the array, so slot 6 holds index 9. The unary
  // plus hands the macro a copy of the value; the bare field would be bound by reference.
  EXPECT_EQ(+list[6].index, 9);
  EXPECT_EQ(+list[0].type, 0x44415441u);
  EXPECT_EQ(+list[0].creationDate, 946782245);
  EXPECT_EQ(+list[0].modificationNumber, 77u);
  EXPECT_EQ(+list[0].card, 0xABABABABu);   // not written
  EXPECT_EQ(+list[7].attributes, 0xABAB);  // beyond the count: untouched
}

// The third argument is 1 for RAM, and bit 0x40 is then OR-ed in: 0x40 stays 0x40, where adding
// would give 0x80, and 0x01 becomes 0x41. With 0 the byte passes through unchanged.
TEST_F(SyncDatabaseApiTest, RamListingSetsTheFlagBitWithoutAdding) {
  Queue(ListReply(1, false, {Entry(0, 0x40, "a"), Entry(1, 0x01, "b")}));
  DatabaseListEntry list[2];
  int32_t count = 2;
  ASSERT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  EXPECT_EQ(+list[0].miscFlags, 0x40u);
  EXPECT_EQ(+list[1].miscFlags, 0x41u);
  Queue(ListReply(0, false, {Entry(0, 0x01, "r")}));
  count = 1;
  ASSERT_EQ(SyncReadDBList(0, 0, 0, list, &count), 0);
  EXPECT_EQ(+list[0].miscFlags, 0x01u);
}

// The reply offers four entries and promises more, but the array has room for two. The surplus
// must be dropped, and no further request may go out once the wanted count is reached.
TEST_F(SyncDatabaseApiTest, ListStopsAtWhatWasWanted) {
  Queue(
      ListReply(3, true, {Entry(0, 0, "a"), Entry(1, 0, "b"), Entry(2, 0, "c"), Entry(3, 0, "d")}));
  DatabaseListEntry list[2];
  int32_t count = 2;
  EXPECT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SentCount(), 2u);
}

// "Not found" ends the list; any other handheld error is returned, so that a
// fatal cancel does not look like a short list.
TEST_F(SyncDatabaseApiTest, ListErrorsOtherThanNotFoundAreReturned) {
  DatabaseListEntry list[4];
  int32_t count = 4;
  Queue(ReplyBlock(0x16, 5, {}));
  EXPECT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  EXPECT_EQ(count, 0);

  // A good reply comes before the error, so count ends at the one entry already stored. A caller
  // can therefore get an error and valid entries from the same call.
  Queue(ListReply(0, true, {Entry(0, 0, "a")}));
  Queue(ReplyBlock(0x16, 18, {}));
  // count goes in as the room in the array and comes out as the number stored, so it has to be set
  // again before the next call.
  count = 4;
  EXPECT_EQ(SyncReadDBList(0, 0, 1, list, &count), SR_HH_CANCELLED);
  EXPECT_EQ(count, 1);
}

TEST_F(SyncDatabaseApiTest, ListThatSaysMoreWithoutMovingOnEnds) {
  DatabaseListEntry list[50];
  int32_t count = 50;
  Queue(ListReply(0, true, {}));  // more, and nothing in it
  EXPECT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  EXPECT_EQ(count, 0);
  // Five identical replies are queued although two are enough. A loop that did not stop would eat
  // into the rest, so the three left over show that exactly two requests were made.
  for (int i = 0; i < 5; ++i) Queue(ListReply(0, true, {Entry(0, 0, "same")}));
  count = 50;
  EXPECT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  // Asked from 0, then from 1: the same entry again is not taken, and the
  // last index that stayed at 0 ends the list.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(script.replies.size(), 3u);
}

// The size field is independent of the data's real length. The fixed part is 10 bytes: id 4, index
// 2, size 2, attributes 1 and category 1.
Bytes RecordReply(uint32_t id, uint16_t index, uint16_t size, uint8_t attributes, uint8_t category,
                  const Bytes& data) {
  return ReplyBlock(
      0x20, 0,
      {{0x20, Cat({BE32(id), BE16(index), BE16(size), {attributes, category}, data}), true}});
}

// The array has 20 bytes but the block admits to 16, so a copy past the limit would show in the
// last four. The call still returns 0 for a cut record; a caller notices by comparing dataSize
// (40) with bufferSize (16).
TEST_F(SyncDatabaseApiTest, RecordReadCopiesAtMostTheBuffer) {
  Queue(RecordReply(0x00A00007, 3, 40, 0x40, 2, Bytes(40, 'r')));
  uint8_t buffer[20] = {};
  HandheldRecordBlock rec{};
  rec.handle = 1;
  rec.index = 3;
  rec.bufferSize = 16;
  rec.buffer = buffer;
  ASSERT_EQ(SyncReadRecordByIndex(&rec), 0);
  EXPECT_EQ(+rec.dataSize, 40u);
  EXPECT_EQ(+rec.recordId, 0x00A00007u);
  EXPECT_EQ(+rec.attributes, 0x40);
  EXPECT_EQ(+rec.category, 2);
  EXPECT_EQ(std::count(buffer, buffer + 20, 'r'), 16);
}

// The fields start at 9 so that the zeros afterwards must come from the call. The id is wiped too,
// so a caller that wants to try again has to set it again.
TEST_F(SyncDatabaseApiTest, RecordReadErrorClearsTheBlock) {
  Queue(ReplyBlock(0x20, 5, {}));
  HandheldRecordBlock rec{};
  rec.recordId = 9;
  rec.index = 9;
  rec.category = 9;
  rec.dataSize = 9;
  rec.attributes = 9;
  EXPECT_EQ(SyncReadRecordById(&rec), SR_NOT_FOUND);
  EXPECT_EQ(+rec.recordId, 0u);
  EXPECT_EQ(+rec.index, 0);
  EXPECT_EQ(+rec.category, 0);
  EXPECT_EQ(+rec.dataSize, 0u);
  EXPECT_EQ(+rec.attributes, 0);
}

TEST_F(SyncDatabaseApiTest, EmptyRecordIsWrittenOnlyWhenDeleted) {
  SyncDeInit();
  ASSERT_EQ(StartScripted(0x01), 0);
  // ElementsAre matches the whole list, so the lines written during the restart have to go before
  // the refusal is logged.
  log.clear();
  HandheldRecordBlock rec{};
  rec.recordId = 0x1234;
  rec.attributes = 0x40;
  const size_t sent = SentCount();
  // Size 0 without attribute bit 0x80 is refused before anything is sent. The log prints in
  // decimal: 0x1234 is 4660 and 0x40 is 64.
  EXPECT_EQ(SyncWriteRec(&rec), SR_BAD_PARAM);
  EXPECT_EQ(SentCount(), sent);
  EXPECT_THAT(LogTexts(),
              ElementsAre("WriteRecord: Rejected Bad Record. ID 4660, Attributes 64, Size 0."));
  rec.attributes = 0x80;
  Queue(ReplyBlock(0x21, 0, {{0x20, BE32(0x1234)}}));
  EXPECT_EQ(SyncWriteRec(&rec), 0);
  EXPECT_EQ(SentCount(), sent + 1);
}

// The id in the reply replaces the one in the block, which is how a new record learns its id.
// After a failed write the id is 0, so a caller that still needs the old one must keep its own
// copy.
TEST_F(SyncDatabaseApiTest, WrittenRecordGetsTheHandheldsId) {
  Queue(ReplyBlock(0x21, 0, {{0x20, BE32(0x00A0BEEF)}}));
  uint8_t data[] = {1};
  HandheldRecordBlock rec{};
  rec.dataSize = 1;
  rec.buffer = data;
  rec.reserved = 5;
  ASSERT_EQ(SyncWriteRec(&rec), 0);
  EXPECT_EQ(+rec.recordId, 0x00A0BEEFu);
  EXPECT_EQ(+rec.reserved, 0u);
  Queue(ReplyBlock(0x21, 16, {}));
  EXPECT_EQ(SyncWriteRec(&rec), SR_NO_SPACE);
  EXPECT_EQ(+rec.recordId, 0u);
}

// The ids run upward from first, so a value tells which reply and which position it came from.
Bytes IdsReply(uint32_t first, uint16_t n) {
  Bytes arg = BE16(n);
  for (uint32_t i = 0; i < n; ++i) arg = Cat({arg, BE32(first + i)});
  return ReplyBlock(0x31, 0, {{0x20, arg, true}});
}

// The second request starts at 60 and asks for the 40 still missing. Byte 5 is 0x80 in the first
// request and 0 in the next. Slot 99 is entry 39 of the second reply, 2000 + 39 = 2039.
TEST_F(SyncDatabaseApiTest, IdListIsReadInPieces) {
  Queue(IdsReply(1000, 60));
  Queue(IdsReply(2000, 40));
  std::vector<uint32_t> ids(100, 0);
  RecordIdListBlock list{1, 0, 100, 0, 0, ids.data()};
  ASSERT_EQ(SyncReadPositionXMap(&list), 0);
  EXPECT_EQ(+list.nextIndex, 100);
  ASSERT_EQ(SentCount(), 3u);
  EXPECT_EQ(transport->sent[1], (Bytes{0x31, 0x01, 0x20, 0x06, 0x01, 0x80, 0x00, 0x00, 0x00, 100}));
  EXPECT_EQ(transport->sent[2], (Bytes{0x31, 0x01, 0x20, 0x06, 0x01, 0x00, 0x00, 60, 0x00, 40}));
  EXPECT_EQ(ids[0], SyncHostToHHDWord(1000));  // kept in the handheld's order
  EXPECT_EQ(ids[99], SyncHostToHHDWord(2039));
}

TEST_F(SyncDatabaseApiTest, IdListNotFoundEndsItWithoutError) {
  Queue(IdsReply(1000, 60));
  Queue(ReplyBlock(0x31, 5, {}));
  std::vector<uint32_t> ids(100, 0);
  RecordIdListBlock list{1, 0, 100, 0, 0, ids.data()};
  EXPECT_EQ(SyncReadPositionXMap(&list), 0);
  EXPECT_EQ(+list.nextIndex, 60);
  // Here the very first request fails, with an error other than "not found". nextIndex is then
  // written as 0 and does not keep the 60 from the call before.
  Queue(ReplyBlock(0x31, 13, {}));
  EXPECT_EQ(SyncReadPositionXMap(&list), SR_BAD_OPERATION);
  EXPECT_EQ(+list.nextIndex, 0);
}

// The list starts at 5 and wants 10, so nextIndex is 5 + 10 = 15 although the reply carries 50
// ids. The eleventh slot is a guard that a longer copy would overwrite.
TEST_F(SyncDatabaseApiTest, IdListTakesNoMoreThanWanted) {
  Queue(IdsReply(1, 50));
  uint32_t ids[11];
  ids[10] = 0xFEEDFACE;
  RecordIdListBlock list{1, 5, 10, 0, 0, ids};
  ASSERT_EQ(SyncReadPositionXMap(&list), 0);
  EXPECT_EQ(+list.nextIndex, 15);
  EXPECT_EQ(ids[10], 0xFEEDFACEu);
}

// The reply states a total of 1000 bytes but carries 800. blockSize takes the stated total, not
// the number of bytes copied.
TEST_F(SyncDatabaseApiTest, AppBlockIsReadIntoTheBufferAndItsSizeReported) {
  Queue(ReplyBlock(0x1B, 0, {{0x20, Cat({BE16(1000), Bytes(800, 'b')}), true}}));
  std::vector<uint8_t> buffer(800, 0);
  InfoBlockBuffer block{};
  block.bufferSize = 800;
  block.buffer = buffer.data();
  ASSERT_EQ(SyncReadDBAppInfoBlock(1, &block), 0);
  EXPECT_EQ(+block.blockSize, 1000);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'b'), 800);
  // Written back as read: the reported size is more than the buffer holds.
  const size_t sent = SentCount();
  EXPECT_EQ(SyncWriteDBAppInfoBlock(1, &block), SR_BUFFER_TOO_SMALL);
  EXPECT_EQ(SentCount(), sent);
}

// A size of 10 with a null buffer is refused by all four calls, reads as well as writes, before a
// request goes out.
TEST_F(SyncDatabaseApiTest, BlockWithoutBufferIsRefusedFirst) {
  InfoBlockBuffer block{};
  block.bufferSize = 10;
  const size_t sent = SentCount();
  EXPECT_EQ(SyncReadDBAppInfoBlock(1, &block), SR_NOT_INITIALIZED);
  EXPECT_EQ(SyncWriteDBAppInfoBlock(1, &block), SR_NOT_INITIALIZED);
  EXPECT_EQ(SyncReadDBSortInfoBlock(1, &block), SR_NOT_INITIALIZED);
  EXPECT_EQ(SyncWriteDBSortInfoBlock(1, &block), SR_NOT_INITIALIZED);
  EXPECT_EQ(SentCount(), sent);
}

// A cut preference still returns 0. The caller sees the cut by comparing handheldSize (12) with
// bytesCopied (8). On an error both the version and the copied count are set to 0.
TEST_F(SyncDatabaseApiTest, PreferenceIsCopiedUpToTheBuffer) {
  Queue(ReplyBlock(0x34, 0, {{0x20, Cat({BE16(3), BE16(12), BE16(12), Bytes(12, 'p')})}}));
  uint8_t buffer[8] = {};
  PreferenceBlock pref{};
  pref.bytesWanted = 12;
  pref.bufferSize = 8;
  pref.buffer = buffer;
  ASSERT_EQ(SyncReadAppPreference(&pref), 0);
  EXPECT_EQ(+pref.version, 3);
  EXPECT_EQ(+pref.handheldSize, 12);
  EXPECT_EQ(+pref.bytesCopied, 8);
  Queue(ReplyBlock(0x34, 5, {}));
  EXPECT_EQ(SyncReadAppPreference(&pref), SR_NOT_FOUND);
  EXPECT_EQ(+pref.bytesCopied, 0);
  EXPECT_EQ(+pref.version, 0);
}

TEST_F(SyncDatabaseApiTest, OpenAndCreateGiveTheHandle) {
  SyncDeInit();
  ASSERT_EQ(StartScripted(0x01), 0);
  log.clear();
  Queue(ReplyBlock(0x17, 0, {{0x20, {4}}}));
  uint8_t handle = 0;
  EXPECT_EQ(SyncOpenDB("MemoDB", 0, &handle, 0xE0), 0);
  EXPECT_EQ(handle, 4);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "\nTrying to open database: MemoDB \n");
  EXPECT_EQ(log[0].flag, 1);
  // The handle still holds 4 from the open above, so the 0 afterwards shows that a failed open
  // overwrites it.
  Queue(ReplyBlock(0x17, 5, {}));
  EXPECT_EQ(SyncOpenDB("Gone", 0, &handle, 0xE0), SR_NOT_FOUND);
  EXPECT_EQ(handle, 0);
  // Now the transport itself fails, so no reply is queued. The result is a lost connection, and a
  // second log line follows the attempt.
  transport->failWith = TRANS_ERR_LINK;
  log.clear();
  EXPECT_EQ(SyncOpenDB("Lost", 0, &handle, 0xE0), SR_CONNECTION_LOST);
  EXPECT_THAT(LogTexts(),
              ElementsAre("\nTrying to open database: Lost \n", "Failed to open database Lost \n"));
  // The failure stays in force until it is reset; without this the create below would fail as
  // well.
  transport->failWith = 0;
  Queue(ReplyBlock(0x18, 0, {{0x20, {6}}}));
  CreateDbBlock db{};
  std::strcpy(db.name, "New");
  db.reserved = 1;
  EXPECT_EQ(SyncCreateDB(&db), 0);
  EXPECT_EQ(+db.handle, 6);
  EXPECT_EQ(+db.reserved, 0u);
}

// The 0xEE bytes are filler that must not turn up in the result, so a read that is one byte off
// shows in card or miscFlags. The name has 40 characters to force a cut. With values false the
// second argument is left out altogether.
Bytes FindReply(bool values) {
  std::vector<Arg> args{{0x20, Cat({{2, 0xEE},
                                    BE32(0xA1),
                                    BE32(0xB2),
                                    {0xEE, 0x41},
                                    BE16(0x0009),
                                    BE32(0x44415441),
                                    BE32(0x6D656D6F),
                                    BE16(5),
                                    BE32(6),
                                    {0x07, 0xD0, 1, 2, 3, 4, 5, 0},
                                    Bytes(8, 0),
                                    Bytes(8, 0),
                                    BE16(7),
                                    Text(std::string(40, 'n'), true)})}};
  if (values) {
    args.push_back({0x21, Cat({BE32(1), BE32(2), BE32(3), BE32(4), BE32(5), BE32(6)})});
  }
  return ReplyBlock(0x39, 0, args);
}

TEST_F(SyncDatabaseApiTest, FindFillsTheResultFromBothArguments) {
  Queue(FindReply(true));
  FindDbQuery q{};
  q.byName.name = "Memo";
  FindDbResult r;
  // Filling with 0xCC shows that the call itself writes the zero fields. The name ends at 31
  // characters plus its NUL.
  std::memset(&r, 0xCC, sizeof r);
  ASSERT_EQ(SyncFindDbByName(&q, &r), 0);
  EXPECT_EQ(+r.card, 2u);
  EXPECT_EQ(+r.databaseIdA, 0xA1u);
  EXPECT_EQ(+r.databaseIdB, 0xB2u);
  EXPECT_EQ(+r.miscFlags, 0x41u);
  EXPECT_EQ(+r.attributes, 9);
  EXPECT_EQ(+r.creator, 0x6D656D6Fu);
  EXPECT_EQ(+r.index, 7);
  EXPECT_EQ(+r.creationDate, 946782245);
  EXPECT_EQ(std::string(r.name), std::string(31, 'n'));
  EXPECT_EQ(+r.values[5], 6u);
  EXPECT_EQ(+r.zero2, 0u);
  EXPECT_EQ(Bytes(r.zero, r.zero + 8), Bytes(8, 0));

  Queue(FindReply(false));
  // The refill wipes the values of the first find, so a 0 in values[0] can only come from handling
  // the absent second argument.
  std::memset(&r, 0xCC, sizeof r);
  ASSERT_EQ(SyncFindDbByTypeCreator(&q, &r), 0);
  EXPECT_EQ(+r.values[0], 0u);
  Queue(ReplyBlock(0x39, 5, {}));
  EXPECT_EQ(SyncReadOpenDbInfo(&q, &r), SR_NOT_FOUND);
  EXPECT_EQ(+r.type, 0u);
}

// Resources reuse the record block: recordId receives the type, index the resource id (1000) and
// category the index (4). Since index is overwritten, a loop over resources needs a counter of its
// own. The attributes have no counterpart in the reply and are cleared.
TEST_F(SyncDatabaseApiTest, ResourceReadFillsTheResourceFields) {
  Queue(ReplyBlock(0x23, 0,
                   {{0x20, Cat({BE32(0x636F6465), BE16(1000), BE16(4), BE16(3), {7, 8, 9}})}}));
  uint8_t buffer[8] = {};
  HandheldRecordBlock res{};
  res.index = 4;
  res.bufferSize = 8;
  res.buffer = buffer;
  res.attributes = 0x40;
  ASSERT_EQ(SyncReadResRecordByIndex(&res, 1), 0);
  EXPECT_EQ(transport->sent.back()[7], 4);  // the caller's index was sent
  EXPECT_EQ(+res.recordId, 0x636F6465u);
  EXPECT_EQ(+res.index, 1000);
  EXPECT_EQ(+res.category, 4);
  EXPECT_EQ(+res.dataSize, 3u);
  EXPECT_EQ(+res.attributes, 0);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{7, 8, 9, 0}));
}

TEST_F(SyncDatabaseApiTest, RecordCountAndItsError) {
  Queue(ReplyBlock(0x2B, 0, {{0x20, BE16(321)}}));
  uint16_t count = 0;
  EXPECT_EQ(SyncGetDBRecordCount(1, &count), 0);
  EXPECT_EQ(count, 321);
  // The error sets count to 0, so the 321 from the first call does not linger.
  Queue(ReplyBlock(0x2B, 6, {}));
  EXPECT_EQ(SyncGetDBRecordCount(1, &count), SR_NONE_OPEN);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace synctest
