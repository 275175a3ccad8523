/*
 * A to-do body is a big-endian date word, a byte holding the completed bit and priority, then two
 * NUL-terminated texts: description and note. These tests check that layout in both directions,
 * first for the body alone and then for whole record blocks, where attributes decide whether the
 * body is read. Texts too long for their buffer are cut and reported through a flag, while
 * malformed bodies and dates that cannot be stored return an error code. Unpacking passes text
 * through the adaptor's conversion buffer, so its capacity limits the result as well.
 */
#include "conduits/framework/todo_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/tests/local_zone.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr SyncTime kMar7_1999 = 920764800;                     // 00:00 UTC
// The year counts from 1904 in the top 7 bits, then come 4 bits of month and 5 of day: 1999 gives
// 95.
constexpr uint16_t kMar7_1999Word = (95 << 9) | (3 << 5) | 7;  // 0xBE67

// Each test gets a fresh fixture, so the conversion buffer never carries text from one test to
// another. Dates convert through local time, and the expected values here are UTC midnights, hence
// the zone set for the fixture's lifetime.
class ToDoCodec : public ::testing::Test {
 protected:
  LocalZone utc_{"UTC0"};
  CRecordAdaptor adaptor_;
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Line ends are left as given, so callers must write them in the form the bytes are meant to hold.
Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

TEST_F(ToDoCodec, PacksTheHandheldLayout) {
  ToDoFields item;
  // One hour past midnight must give the same date word, because the layout has no room for a time
  // of day.
  item.dueDate = kMar7_1999 + 3600;
  item.priority = 5;
  item.completed = true;
  item.description = "Call\r\nthe bank";
  item.note = "ask\r\nfor Ann";
  Bytes body(64, 0xEE);
  const ToDoPackOutcome outcome = PackToDoBody(item, body.data(), body.size());
  ASSERT_EQ(outcome.result, 0);
  EXPECT_FALSE(outcome.cut);
  // 0x85 is the completed bit 0x80 with priority 5.
  const Bytes expected = Cat({{0xBE, 0x67, 0x85}, Text("Call\nthe bank"), Text("ask\nfor Ann")});
  ASSERT_EQ(outcome.size, expected.size());
  EXPECT_EQ(Bytes(body.begin(), body.begin() + expected.size()), expected);
  EXPECT_EQ(body[expected.size()], 0) << "the rest of the buffer is zero-filled";
}

TEST_F(ToDoCodec, PriorityKeepsItsLowSevenBitsAndNoDateIsFFFF) {
  ToDoFields item;
  item.dueDate = maxDate;
  // 200 is 0xC8, and its low seven bits are 0x48, or 72. Were the top bit kept, the item would
  // read back as completed.
  item.priority = 200;
  Bytes body(16, 0xEE);
  const ToDoPackOutcome outcome = PackToDoBody(item, body.data(), body.size());
  ASSERT_EQ(outcome.result, 0);
  // The two empty texts still take a NUL each, which makes 5 bytes the smallest body.
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 5), (Bytes{0xFF, 0xFF, 72, 0, 0}));
  EXPECT_EQ(outcome.size, 5u);
}

TEST_F(ToDoCodec, UnpacksHandBuiltBytes) {
  const Bytes body = Cat({{0xBE, 0x67, 0x85}, Text("Call\nthe bank"), Text("a\nb")});
  ToDoFields item;
  bool cut = true;
  ASSERT_EQ(UnpackToDoBody(adaptor_, body.data(), body.size(), &item, &cut), 0);
  EXPECT_FALSE(cut);
  // The date comes back as midnight of its day.
  EXPECT_EQ(item.dueDate, kMar7_1999);
  EXPECT_TRUE(item.completed);
  EXPECT_EQ(item.priority, 5);
  EXPECT_EQ(item.description, "Call\r\nthe bank");
  EXPECT_EQ(item.note, "a\r\nb");

  const Bytes noDate = Cat({{0xFF, 0xFF, 0x01}, Text(""), Text("")});
  ASSERT_EQ(UnpackToDoBody(adaptor_, noDate.data(), noDate.size(), &item, &cut), 0);
  EXPECT_EQ(item.dueDate, maxDate);
  EXPECT_FALSE(item.completed);
  EXPECT_EQ(item.priority, 1);
  // Packing the unpacked item again shows that the no-date marker survives a round trip.
  Bytes again(8, 0xEE);
  ASSERT_EQ(PackToDoBody(item, again.data(), again.size()).result, 0);
  EXPECT_EQ(again[0], 0xFF);
  EXPECT_EQ(again[1], 0xFF);
}

TEST_F(ToDoCodec, ADateBefore1970IsStoredAs1970) {
  // Month 9 straddles the two bytes: its high bit is the lowest bit of the first byte, and its low
  // three bits, 001, sit above the day in the second. The date word is 0x832F.
  const Bytes body =
      Cat({{(65 << 1) | 1, (1 << 5) | 15, 0x02}, Text("Old"), Text("")});  // 1969-09-15
  ToDoFields item;
  // This code is a notice, not a failure, as the item is still filled in. The cut flag is optional
  // and may be null.
  ASSERT_EQ(UnpackToDoBody(adaptor_, body.data(), body.size(), &item, nullptr), kDateTranslated);
  EXPECT_EQ(item.description, "Old");
  EXPECT_GE(item.dueDate, 0);
  EXPECT_LT(item.dueDate, 365 * 86400);
}

TEST_F(ToDoCodec, MalformedBodiesFailWithoutReadingPastThem) {
  // Each case is its own heap block so that a read past its end is caught.
  const std::vector<Bytes> cases = {
      {},
      {0xBE, 0x67},                                       // shorter than the fixed part
      {0xBE, 0x67, 0x01},                                 // no description
      Cat({{0xBE, 0x67, 0x01}, {'a', 'b'}}),              // description without its NUL
      Cat({{0xBE, 0x67, 0x01}, Text("ab")}),              // no note
      Cat({{0xBE, 0x67, 0x01}, Text("ab"), {'n', 'o'}}),  // note without its NUL
  };
  for (const Bytes& c : cases) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.size()]);
    std::copy(c.begin(), c.end(), exact.get());
    ToDoFields item;
    // A failed unpack must leave the caller's item as it was, even when the description was
    // readable and only the note was broken.
    item.description = "kept";
    EXPECT_EQ(UnpackToDoBody(adaptor_, exact.get(), c.size(), &item, nullptr), kUnpackRecordFailed)
        << c.size();
    EXPECT_EQ(item.description, "kept");
  }
}

TEST_F(ToDoCodec, TextsFitTheRecordBufferOrAreCut) {
  Bytes body(kToDoRecordBufferSize + 1, 0xEE);
  ToDoFields item;
  item.dueDate = kMar7_1999;
  // 3 fixed bytes, 4475 characters and their NUL, the empty note's NUL: 4480.
  item.description = std::string(4475, 'd');
  // The capacity passed is one byte less than the vector holds, so the last 0xEE reveals a write
  // past the limit.
  ToDoPackOutcome outcome = PackToDoBody(item, body.data(), kToDoRecordBufferSize);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_FALSE(outcome.cut);
  EXPECT_EQ(outcome.size, kToDoRecordBufferSize);
  EXPECT_EQ(body[kToDoRecordBufferSize - 2], 0);
  EXPECT_EQ(body[kToDoRecordBufferSize - 1], 0);
  EXPECT_EQ(body[kToDoRecordBufferSize], 0xEE);

  // One character over: the description is cut, the note keeps its NUL.
  item.description.push_back('d');
  // The full body would now need 4481 bytes. Room for the note's NUL has to be set aside before
  // the description is copied, or the record would end without a note.
  outcome = PackToDoBody(item, body.data(), kToDoRecordBufferSize);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.cut);
  EXPECT_EQ(outcome.size, kToDoRecordBufferSize);
  EXPECT_EQ(body[kToDoRecordBufferSize], 0xEE);

  // A note that does not fit after the description is cut too.
  item.description = "d";
  item.note = std::string(5000, 'n');
  // The fixed part, "d" and its NUL take 5 bytes, which leaves 4475 for the note: 4474 characters
  // and the NUL.
  outcome = PackToDoBody(item, body.data(), kToDoRecordBufferSize);
  EXPECT_TRUE(outcome.cut);
  EXPECT_EQ(outcome.size, kToDoRecordBufferSize);
  EXPECT_EQ(body[kToDoRecordBufferSize - 1], 0);
  EXPECT_EQ(body[kToDoRecordBufferSize], 0xEE);

  // Unpacked carriage returns can outgrow the conversion buffer: cut, reported.
  const Bytes lines = Cat({{0xBE, 0x67, 0x00}, Text(std::string(4200, '\n')), Text("")});
  bool cut = false;
  ASSERT_EQ(UnpackToDoBody(adaptor_, lines.data(), lines.size(), &item, &cut), 0);
  EXPECT_TRUE(cut);
  // The 4200 line feeds would grow to 8400 characters, but the buffer holds 8191 and a NUL. The
  // result stops at 8190, which is 4095 whole pairs, so no carriage return is left without its
  // line feed.
  EXPECT_EQ(item.description.size(), 8190u);
}

TEST_F(ToDoCodec, DatesTheHandheldCannotHoldAreRefused) {
  ToDoFields item;
  // maxDate itself packs as "no date", but one second later is an error.
  item.dueDate = maxDate + 1;
  Bytes body(16, 0xEE);
  EXPECT_EQ(PackToDoBody(item, body.data(), body.size()).result, kPackRecordFailed);
  item.dueDate = kMar7_1999;
  // Four bytes cannot hold even the smallest body, so this fails instead of being cut.
  EXPECT_EQ(PackToDoBody(item, body.data(), 4).result, kPackRecordFailed);
}

TEST_F(ToDoCodec, RecordsCarryStateAndReadOnlyWhatWasDelivered) {
  Bytes buffer = Cat({{0xBE, 0x67, 0x03}, Text("Pay"), Text("")});
  HandheldRecordBlock block{};
  block.recordId = 0x123456;
  block.attributes = kRecordDirty | kRecordPrivate;
  block.category = 3;
  block.buffer = buffer.data();
  block.bufferSize = static_cast<uint16_t>(buffer.size());
  block.dataSize = static_cast<uint32_t>(buffer.size());
  RecordState state;
  ToDoFields item;
  ASSERT_EQ(UnpackToDoRecord(adaptor_, block, &state, &item, nullptr), 0);
  EXPECT_EQ(state.status, kStatusModified);
  EXPECT_TRUE(state.isPrivate);
  EXPECT_EQ(state.category, 3);
  EXPECT_EQ(item.description, "Pay");
  EXPECT_EQ(item.priority, 3);

  // The handheld's record is larger than the buffer took: only the buffer counts.
  block.dataSize = 4000;
  block.bufferSize = 6;  // "Pa" without its NUL
  item.description = "kept";
  // A read bounded by dataSize alone would run on past the delivered bytes. Bounded by bufferSize,
  // it ends before the description's NUL, so the body counts as malformed and the item stays
  // unchanged.
  EXPECT_EQ(UnpackToDoRecord(adaptor_, block, &state, &item, nullptr), kUnpackRecordFailed);
  EXPECT_EQ(item.description, "kept");

  // A deleted record's body is not read at all.
  block.attributes = kRecordDeleted;
  block.buffer = nullptr;
  // The null buffer proves the point, and the state is still filled in although the item is not.
  EXPECT_EQ(UnpackToDoRecord(adaptor_, block, &state, &item, nullptr), 0);
  EXPECT_EQ(state.status, kStatusDeleted);
  EXPECT_EQ(item.description, "kept");

  // Deleted and kept for the archive: the body is the archive's content.
  block.attributes = kRecordDeleted | kRecordArchive;
  block.buffer = buffer.data();
  block.bufferSize = static_cast<uint16_t>(buffer.size());
  block.dataSize = static_cast<uint32_t>(buffer.size());
  // The archive bit is what makes the difference: status stays deleted, yet the body is unpacked
  // as for a live record.
  ASSERT_EQ(UnpackToDoRecord(adaptor_, block, &state, &item, nullptr), 0);
  EXPECT_EQ(state.status, kStatusDeleted);
  EXPECT_TRUE(state.archived);
  EXPECT_EQ(item.description, "Pay");
}

TEST_F(ToDoCodec, PackRecordFillsTheBlock) {
  Bytes buffer(kToDoRecordBufferSize, 0xEE);
  HandheldRecordBlock block{};
  block.buffer = buffer.data();
  // On packing, bufferSize is the capacity going in and dataSize is the length coming out.
  block.bufferSize = static_cast<uint16_t>(buffer.size());
  RecordState state;
  state.recordId = 0;
  state.category = 2;
  state.status = kStatusAdded;
  state.archived = true;
  ToDoFields item;
  item.dueDate = kMar7_1999;
  item.priority = 1;
  item.description = "a";
  ASSERT_EQ(PackToDoRecord(state, item, &block).result, 0);
  // An added record is sent as dirty, and the archive bit is combined with it.
  EXPECT_EQ(block.attributes, kRecordDirty | kRecordArchive);
  EXPECT_EQ(uint16_t{block.category}, 2);
  // Three fixed bytes, "a" with its NUL and the empty note's NUL make 6.
  EXPECT_EQ(uint32_t{block.dataSize}, 6u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), (Bytes{0xBE, 0x67, 0x01, 'a', 0, 0}));
}

}  // namespace
