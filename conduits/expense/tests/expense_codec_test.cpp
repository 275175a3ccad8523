// The handheld expense body against bytes built by hand, and the adaptor's
// record conversions on expense table records.
#include "conduits/expense/expense_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conduits/expense/expense_adaptor.h"
#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/tests/local_zone.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 10657 days of 86400 seconds after the start of 1970.
constexpr SyncTime kMar7_1999 = 920764800;  // 00:00 UTC
// The date word holds seven bits of years since 1904, four of month and five of day. For
// 1999-03-07 that is 95, 3 and 7, or 0xBE67, stored high byte first.
constexpr uint8_t kMar7_1999Hi = 0xBE;      // (95 << 9) | (3 << 5) | 7
constexpr uint8_t kMar7_1999Lo = 0x67;

// Joins the fixed part and the texts, so that expected bodies can be written field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Appends the closing NUL. Bodies that must lack one are built from plain byte lists instead.
Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// A copy on the heap of exactly its size, so that a read past it is caught.
std::unique_ptr<uint8_t[]> Exact(const Bytes& bytes) {
  // An empty body still gets one allocated byte, but callers pass its real size of 0, so nothing
  // may be read from it.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return copy;
}

// Fixes the time zone to UTC, so that a day on the handheld starts at the same second on any
// machine. The zone is declared before the adaptor and is therefore in force when the adaptor is
// constructed.
class ExpenseCodec : public ::testing::Test {
 protected:
  LocalZone utc_{"UTC0"};
  CExpenseAdaptor adaptor_;
};

TEST_F(ExpenseCodec, PacksTheHandheldLayout) {
  ExpenseFields expense;
  // An hour past midnight: the packed word has no time of day, so the expected date bytes do not
  // change.
  expense.date = kMar7_1999 + 3600;
  expense.type = 15;
  expense.payment = 6;
  expense.currency = 130;
  // The second text holds a desktop line break of two characters, which must be stored as a single
  // line feed.
  expense.texts = {"12.50", "Ann's\r\nCafe", "", "Bob", "note"};
  // The filler 0xEE differs from every expected byte, so bytes left unwritten show up.
  Bytes body(64, 0xEE);
  const ExpensePackOutcome outcome = PackExpenseBody(expense, body.data(), body.size());
  ASSERT_EQ(outcome.result, 0);
  EXPECT_FALSE(outcome.cut);
  const Bytes expected = Cat({{kMar7_1999Hi, kMar7_1999Lo, 15, 6, 130, 0},
                              Text("12.50"),
                              Text("Ann's\nCafe"),
                              Text(""),
                              Text("Bob"),
                              Text("note")});
  // The size counts only the body, although the whole 64-byte room is written.
  ASSERT_EQ(outcome.size, expected.size());
  EXPECT_EQ(Bytes(body.begin(), body.begin() + expected.size()), expected);
  EXPECT_EQ(Bytes(body.begin() + expected.size(), body.end()),
            Bytes(body.size() - expected.size(), 0))
      << "the rest of the room is zero-filled";

  // No date, and values beyond a byte keep their low 8 bits.
  expense.date = maxDate;
  expense.type = 0x12C;
  expense.payment = -1;
  expense.currency = 0x1FF;
  expense.texts = {};
  ASSERT_EQ(PackExpenseBody(expense, body.data(), body.size()).result, 0);
  // No date becomes 0xFFFF, 0x12C keeps 0x2C, and both -1 and 0x1FF keep 0xFF. After the zero byte
  // come five NULs, which makes 11 bytes, the shortest body.
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 11),
            (Bytes{0xFF, 0xFF, 0x2C, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ExpenseCodec, UnpacksHandBuiltBytes) {
  // Byte 5 is not read: whatever it holds.
  const Bytes body = Cat({{kMar7_1999Hi, kMar7_1999Lo, 27, 3, 133, 0x77},
                          Text("9.99"),
                          Text("Shop\nMain St"),
                          Text("Oslo"),
                          Text(""),
                          Text("a\n\nb")});
  ExpenseFields expense;
  // Starts as true, so the check below proves that unpacking sets it to false.
  bool cut = true;
  ASSERT_EQ(UnpackExpenseBody(adaptor_, body.data(), body.size(), &expense, &cut), 0);
  EXPECT_FALSE(cut);
  EXPECT_EQ(expense.date, kMar7_1999);
  EXPECT_EQ(expense.type, 27);
  EXPECT_EQ(expense.payment, 3);
  EXPECT_EQ(expense.currency, 133);
  EXPECT_EQ(expense.texts[0], "9.99");
  // Every single line feed grows to a carriage return and line feed, including two in a row as in
  // the last text.
  EXPECT_EQ(expense.texts[1], "Shop\r\nMain St");
  EXPECT_EQ(expense.texts[2], "Oslo");
  EXPECT_EQ(expense.texts[3], "");
  EXPECT_EQ(expense.texts[4], "a\r\n\r\nb");
}

// The word 0xFFFF stands for no date. Unpacking and packing again must give the same bytes, so a
// record without a date does not change by passing through the desktop.
TEST_F(ExpenseCodec, NoDateIsMaxDateBothWays) {
  const Bytes body =
      Cat({{0xFF, 0xFF, 0, 0, 255, 0}, Text(""), Text(""), Text(""), Text(""), Text("")});
  ExpenseFields expense;
  ASSERT_EQ(UnpackExpenseBody(adaptor_, body.data(), body.size(), &expense, nullptr), 0);
  EXPECT_EQ(expense.date, maxDate);
  EXPECT_EQ(expense.currency, 255);
  // The room is larger than the 11-byte body, so the comparison uses the reported size.
  Bytes again(16, 0xEE);
  const ExpensePackOutcome outcome = PackExpenseBody(expense, again.data(), again.size());
  ASSERT_EQ(outcome.result, 0);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + outcome.size), body);
}

TEST_F(ExpenseCodec, A1965DateIsStoredAs1970AndReported) {
  // The handheld counts from 1904 and can hold this day as 61, 6 and 15, or 0x7ACF, but it lies
  // before the desktop's limit of 1970.
  const uint16_t word = (1965 - 1904) << 9 | 6 << 5 | 15;
  const Bytes body =
      Cat({{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 1, 1, 23, 0},
           Text("40"),
           Text(""),
           Text(""),
           Text(""),
           Text("")});
  ExpenseFields expense;
  // The result is non-zero, yet it is not a failure: the fields are filled in all the same, as the
  // check of the first text shows.
  ASSERT_EQ(UnpackExpenseBody(adaptor_, body.data(), body.size(), &expense, nullptr),
            kDateTranslated);
  // Only the year is pinned down: the date must fall within the 365 days of 1970.
  EXPECT_GE(expense.date, 0);
  EXPECT_LT(expense.date, 365 * 86400);
  EXPECT_EQ(expense.texts[0], "40");
}

TEST_F(ExpenseCodec, MalformedBodiesFailWithoutReadingPastThemOrStoring) {
  // The six bytes that come before the texts; each case below breaks the body at a different
  // place.
  const Bytes fixed = {kMar7_1999Hi, kMar7_1999Lo, 1, 1, 1, 0};
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"one byte", {0xBE}},
      {"five bytes", {kMar7_1999Hi, kMar7_1999Lo, 1, 1, 1}},
      {"only the fixed part", fixed},
      {"no NUL at all", Cat({fixed, {'a', 'b', 'c'}})},
      {"text 1 without its NUL", Cat({fixed, {'a'}})},
      {"four texts", Cat({fixed, Text("a"), Text("b"), Text("c"), Text("d")})},
      {"text 5 without its NUL", Cat({fixed, Text("a"), Text("b"), Text("c"), Text("d"), {'e'}})},
  };
  for (const auto& [what, bytes] : cases) {
    // The heap copy ends exactly where the body does, so a search for a missing NUL that runs on
    // leaves the allocation.
    auto exact = Exact(bytes);
    ExpenseFields expense;
    // A marker to show that failure stores nothing. In the four-text case the first text is well
    // formed, so fields must not be stored until the whole body has been checked.
    expense.texts[0] = "kept";
    EXPECT_EQ(UnpackExpenseBody(adaptor_, exact.get(), bytes.size(), &expense, nullptr),
              kUnpackRecordFailed)
        << what;
    EXPECT_EQ(expense.texts[0], "kept") << what;
  }
  ExpenseFields expense;
  // A null body fails even when its stated size would be large enough.
  EXPECT_EQ(UnpackExpenseBody(adaptor_, nullptr, 20, &expense, nullptr), kUnpackRecordFailed);
}

TEST_F(ExpenseCodec, TextsFillTheRecordBufferExactlyOrAreCut) {
  // One byte more than the packer is told about. It keeps its 0xEE as long as nothing is written
  // past the room.
  Bytes body(kExpenseRecordBufferSize + 1, 0xEE);
  ExpenseFields expense;
  expense.date = kMar7_1999;
  // 6 fixed bytes, 8989 characters and their NUL, four empty texts' NULs: 9000.
  expense.texts[0] = std::string(8989, 'x');
  ExpensePackOutcome outcome = PackExpenseBody(expense, body.data(), kExpenseRecordBufferSize);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_FALSE(outcome.cut);
  EXPECT_EQ(outcome.size, kExpenseRecordBufferSize);
  // The last of the 8989 characters, at 8994. The five bytes from 8995 to 8999 are its NUL and
  // those of the four empty texts.
  EXPECT_EQ(body[6 + 8988], 'x');
  EXPECT_EQ(Bytes(body.begin() + 6 + 8989, body.begin() + 9000), Bytes(5, 0));
  EXPECT_EQ(body[kExpenseRecordBufferSize], 0xEE);

  // One more: text 1 is cut and the later texts keep their NULs.
  expense.texts[0].push_back('x');
  outcome = PackExpenseBody(expense, body.data(), kExpenseRecordBufferSize);
  ASSERT_EQ(outcome.result, 0);
  // A cut is not a failure: the result stays 0 and only this flag reports it.
  EXPECT_TRUE(outcome.cut);
  EXPECT_EQ(outcome.size, kExpenseRecordBufferSize);
  // Cutting has to leave room for the NULs of all later texts. If the first text took the last
  // byte, the body would no longer hold five texts and could not be unpacked.
  EXPECT_EQ(Bytes(body.begin() + 6 + 8989, body.begin() + 9000), Bytes(5, 0));
  EXPECT_EQ(body[kExpenseRecordBufferSize], 0xEE);

  // Text 5 that does not fit after the others is cut at the end of the room.
  expense.texts[0] = "a";
  expense.texts[4] = std::string(9000, 'z');
  outcome = PackExpenseBody(expense, body.data(), kExpenseRecordBufferSize);
  // The fixed part, "a" with its NUL and three empty texts take 11 bytes. That leaves 8989 for the
  // fifth text: 8988 characters and a NUL.
  EXPECT_TRUE(outcome.cut);
  EXPECT_EQ(outcome.size, kExpenseRecordBufferSize);
  EXPECT_EQ(body[kExpenseRecordBufferSize - 2], 'z');
  EXPECT_EQ(body[kExpenseRecordBufferSize - 1], 0);
  EXPECT_EQ(body[kExpenseRecordBufferSize], 0xEE);

  // Less room than the fixed part and five NULs, or a date the handheld
  // cannot hold: nothing packed.
  Bytes small(10, 0xEE);
  EXPECT_EQ(PackExpenseBody(ExpenseFields{}, small.data(), small.size()).result, kPackRecordFailed);
  // Ten bytes are one short of the minimum of 6 + 5. The room is checked before it is cleared, so
  // the filler is still there.
  EXPECT_EQ(small, Bytes(10, 0xEE));
  Bytes eleven(11, 0xEE);
  outcome = PackExpenseBody(ExpenseFields{}, eleven.data(), eleven.size());
  EXPECT_EQ(outcome.result, 0);
  // Exactly the minimum succeeds, with nothing but the fixed part and five NULs.
  EXPECT_EQ(outcome.size, 11u);
  expense.date = 2209075200;  // 2040-01-01: past the handheld's last year
  // Seven bits of years counted from 1904 reach 2031 at most, so a later date cannot be packed,
  // however much room there is.
  EXPECT_EQ(PackExpenseBody(expense, body.data(), kExpenseRecordBufferSize).result,
            kPackRecordFailed);
}

TEST_F(ExpenseCodec, TextsThatOutgrowTheConversionBufferAreCut) {
  // Each of the 5000 line feeds doubles to two characters, so a text that fits in the body becomes
  // 10000 characters on the desktop side.
  const Bytes body = Cat({{kMar7_1999Hi, kMar7_1999Lo, 0, 0, 0, 0},
                          Text(std::string(5000, '\n')),
                          Text(""),
                          Text(""),
                          Text(""),
                          Text("end")});
  ExpenseFields expense;
  bool cut = false;
  ASSERT_EQ(UnpackExpenseBody(adaptor_, body.data(), body.size(), &expense, &cut), 0);
  EXPECT_TRUE(cut);
  // Strictly less than the buffer size, which leaves a place for the closing NUL.
  EXPECT_LT(expense.texts[0].size(), CRecordAdaptor::kConversionBufferSize);
  EXPECT_EQ(expense.texts[0].substr(0, 4), "\r\n\r\n");
  // The next text is found from the NUL in the body and not from where the converted text was cut,
  // so later fields stay intact.
  EXPECT_EQ(expense.texts[4], "end");
}

// The adaptor on table records.
class ExpenseAdaptorRecords : public ExpenseCodec {
 protected:
  void SetUp() override {
    // Without tracking, the status a test reads is the one that was set, not one produced by
    // changing fields.
    scratch_.SetChangeTracking(false);
    // Binds record_ to a row of the table. A record that is not bound cannot be packed, as the
    // last test shows.
    ASSERT_EQ(scratch_.AppendBlankRecord(record_), 0);
  }
  // Builds a block around an exact copy of the body. The copy is kept in body_ because the block
  // only points at it, and each call replaces the one before.
  int32_t Unpack(uint8_t attributes, const Bytes& body, uint16_t category = 2) {
    body_ = Exact(body);
    HandheldRecordBlock block{};
    block.recordId = 0x00123456;
    block.attributes = attributes;
    block.category = category;
    block.buffer = body_.get();
    block.bufferSize = static_cast<uint16_t>(body.size());
    block.dataSize = static_cast<uint32_t>(body.size());
    return adaptor_.UnpackRecord(record_, &block);
  }
  int32_t Status() {
    int32_t status = -1;
    record_.GetStatus(status);
    return status;
  }

  CExpenseTable scratch_;
  // Built on scratch_, so it must be declared after it; members are constructed in this order and
  // destroyed in reverse.
  CExpenseRecord record_{scratch_, 0};
  std::unique_ptr<uint8_t[]> body_;
};

const Bytes kBody = Cat({{kMar7_1999Hi, kMar7_1999Lo, 10, 1, 7, 0},
                         Text("120"),
                         Text("Inn"),
                         Text("Paris"),
                         Text(""),
                         Text("two\nnights")});

TEST_F(ExpenseAdaptorRecords, UnpacksStateAndFieldsIntoTheRecord) {
  // Three attributes at once, each with its own effect: dirty becomes the modified status, while
  // private and archive are kept as separate flags.
  ASSERT_EQ(Unpack(kRecordDirty | kRecordPrivate | kRecordArchive, kBody, 0xFFFF), 0);
  uint32_t id = 0;
  int32_t category = 0, type = 0, payment = 0, currency = 0;
  time_t date = 0;
  bool isPrivate = false;
  std::string text;
  record_.GetRecordId(id);
  record_.GetCategoryId(category);
  EXPECT_EQ(id, 0x00123456u);
  EXPECT_EQ(category, -1) << "the block's category is sign-extended";
  EXPECT_EQ(Status(), kStatusModified);
  EXPECT_TRUE(record_.IsArchived());
  record_.GetPrivate(isPrivate);
  EXPECT_TRUE(isPrivate);
  record_.GetDate(date);
  EXPECT_EQ(date, kMar7_1999);
  record_.GetType(type);
  record_.GetPaymentMethod(payment);
  record_.GetCurrency(currency);
  EXPECT_EQ(type, 10);
  EXPECT_EQ(payment, 1);
  EXPECT_EQ(currency, 7);
  record_.GetText(5, text);
  // Line breaks are converted on this path too, just as when the body is unpacked directly.
  EXPECT_EQ(text, "two\r\nnights");

  // Unpacking again with no attributes into the same record must clear the status and the archive
  // flag, not add to them.
  ASSERT_EQ(Unpack(0, kBody), 0);
  EXPECT_EQ(Status(), kStatusNone);
  EXPECT_FALSE(record_.IsArchived());
}

TEST_F(ExpenseAdaptorRecords, TheStatusIsSetLastOnATrackedRecord) {
  // Unlike the fixture's table, this one tracks changes. The status must still end as none
  // although every field has just been set, which is why the adaptor has to set it after the
  // fields.
  CExpenseTable main;  // tracking on
  CExpenseRecord tracked(main, 0);
  ASSERT_EQ(main.AppendBlankRecord(tracked), 0);
  auto body = Exact(kBody);
  HandheldRecordBlock block{};
  block.buffer = body.get();
  // Room and body size are equal, as when the whole record has been received.
  block.bufferSize = block.dataSize = static_cast<uint16_t>(kBody.size());
  ASSERT_EQ(adaptor_.UnpackRecord(tracked, &block), 0);
  int32_t status = -1;
  tracked.GetStatus(status);
  EXPECT_EQ(status, kStatusNone);
}

TEST_F(ExpenseAdaptorRecords, ADeletedRecordsBodyIsNotRead) {
  // Fills the record first, so that there are values whose survival can be checked.
  ASSERT_EQ(Unpack(0, kBody), 0);
  HandheldRecordBlock block{};
  block.recordId = 0x00123456;
  block.attributes = kRecordDeleted | kRecordDirty;
  block.category = 2;
  block.buffer = nullptr;  // would fail, or crash, if it were read
  block.bufferSize = 0;
  // Claims a body of 300 bytes although there is no buffer. A deleted record needs only its number
  // and attributes, so unpacking it still succeeds.
  block.dataSize = 300;
  ASSERT_EQ(adaptor_.UnpackRecord(record_, &block), 0);
  EXPECT_EQ(Status(), kStatusDeleted);
  std::string text;
  record_.GetText(3, text);
  EXPECT_EQ(text, "Paris") << "the previous field values stay";
}

TEST_F(ExpenseAdaptorRecords, A1965RecordIsConvertedAndReported) {
  const uint16_t word = (1965 - 1904) << 9 | 1 << 5 | 2;
  Bytes body = kBody;
  // Only the two date bytes are replaced; the rest of the shared body stays well formed.
  body[0] = static_cast<uint8_t>(word >> 8);
  body[1] = static_cast<uint8_t>(word);
  // The translated date is passed on as the result, but texts and status are set as for an
  // ordinary record, so the caller can decide whether to go on.
  EXPECT_EQ(Unpack(kRecordDirty, body), kDateTranslated);
  std::string text;
  record_.GetText(1, text);
  EXPECT_EQ(text, "120");
  EXPECT_EQ(Status(), kStatusModified);
}

TEST_F(ExpenseAdaptorRecords, AReadBeyondTheBufferIsBoundedByIt) {
  // The handheld's size is larger than what the buffer received: the body
  // ends at the buffer, so its last text has no NUL there.
  const Bytes body = Cat({{kMar7_1999Hi, kMar7_1999Lo, 0, 0, 0, 0},
                          Text("a"),
                          Text("b"),
                          Text("c"),
                          Text("d"),
                          {'e'}});
  body_ = Exact(body);
  HandheldRecordBlock block{};
  block.buffer = body_.get();
  block.bufferSize = static_cast<uint16_t>(body.size());
  // The buffer holds 15 bytes: 6 fixed, 8 for four complete texts and a final 'e'. The smaller of
  // the two sizes has to limit the search for its NUL.
  block.dataSize = 4000;
  EXPECT_EQ(adaptor_.UnpackRecord(record_, &block), kUnpackRecordFailed);
  // A record of another table's type and a missing block give the same result code as a malformed
  // body.
  CToDoTable todo;
  CToDoRecord item(todo, 0);
  todo.AppendBlankRecord(item);
  EXPECT_EQ(adaptor_.UnpackRecord(item, &block), kUnpackRecordFailed);
  EXPECT_EQ(adaptor_.UnpackRecord(record_, nullptr), kUnpackRecordFailed);
}

TEST_F(ExpenseAdaptorRecords, PacksTheRecordIntoTheBlock) {
  record_.SetRecordId(77);
  record_.SetCategoryId(3);
  // The handheld has no separate mark for added records, so this status is expected as the dirty
  // attribute below.
  record_.SetStatus(kStatusAdded);
  record_.SetPrivate(true);
  record_.SetDate(kMar7_1999);
  record_.SetType(23);
  record_.SetPaymentMethod(1);
  record_.SetCurrency(128);
  record_.SetText(1, "8");
  // The carriage return is dropped in packing, so this text takes 7 characters and a NUL in the
  // body.
  record_.SetText(2, "Cab\r\nCo");
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kExpenseRecordBufferSize]);
  HandheldRecordBlock block{};
  block.buffer = buffer.get();
  block.bufferSize = kExpenseRecordBufferSize;
  ASSERT_EQ(adaptor_.PackRecord(record_, &block), 0);
  // Packing without a cut leaves nothing to report.
  EXPECT_FALSE(adaptor_.TakeTextCut());
  EXPECT_EQ(uint32_t{block.recordId}, 77u);
  EXPECT_EQ(int{block.category}, 3);
  EXPECT_EQ(int{block.attributes}, kRecordDirty | kRecordPrivate);
  const Bytes expected = Cat({{kMar7_1999Hi, kMar7_1999Lo, 23, 1, 128, 0},
                              Text("8"),
                              Text("Cab\nCo"),
                              Text(""),
                              Text(""),
                              Text("")});
  ASSERT_EQ(size_t{block.dataSize}, expected.size());
  EXPECT_EQ(Bytes(buffer.get(), buffer.get() + expected.size()), expected);

  // Longer than the whole buffer by itself, so it is cut and the body fills all 9000 bytes. The
  // pack still succeeds.
  record_.SetText(3, std::string(9000, 'c'));
  ASSERT_EQ(adaptor_.PackRecord(record_, &block), 0);
  EXPECT_EQ(size_t{block.dataSize}, kExpenseRecordBufferSize);
  EXPECT_TRUE(adaptor_.TakeTextCut());
  // Reading the flag clears it, so one cut text is not reported again for a later record.
  EXPECT_FALSE(adaptor_.TakeTextCut()) << "told once";

  // Never appended to the table, so it has no row to take values from.
  CExpenseRecord unbound(scratch_, 0);
  EXPECT_EQ(adaptor_.PackRecord(unbound, &block), kPackRecordFailed);
  EXPECT_EQ(adaptor_.PackRecord(record_, nullptr), kPackRecordFailed);
}

}  // namespace
