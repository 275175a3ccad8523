// The custom currencies: the application block's entries against bytes built
// by hand, the table's twelve lines, and which side wins in which run.
#include "conduits/expense/expense_currencies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conduits/expense/expense_adaptor.h"
#include "suite/rowtab21/rowtab21.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An application block of `size` bytes filled with `fill`, the entries
// written by hand at 280 + 28i: label at +0, symbol at +16, third at +20.
Bytes Block(const std::vector<std::array<std::string, 3>>& entries, size_t size = 400,
            uint8_t fill = 0xEE) {
  // Four entries end at 280 + 4 * 28 = 392, so the default 400 bytes leave eight fill bytes behind
  // them. Nothing here checks the size, so a caller passing four entries needs a block of at least
  // 392 bytes.
  Bytes block(size, fill);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* entry = block.data() + 280 + 28 * i;
    // Only the entry is cleared, so short texts come out padded with NULs while the bytes around
    // the entries keep the fill and show any stray write.
    std::memset(entry, 0, 28);
    // The whole string is copied without a cut. Keep labels to 15 characters, symbols to 3 and
    // thirds to 7, or the terminating NUL is lost and longer text runs into the next field.
    std::memcpy(entry, entries[i][0].data(), entries[i][0].size());
    std::memcpy(entry + 16, entries[i][1].data(), entries[i][1].size());
    std::memcpy(entry + 20, entries[i][2].data(), entries[i][2].size());
  }
  return block;
}

// The third entry is empty on purpose: it shows that a gap keeps its place and that Dinar stays at
// index 3.
const std::vector<std::array<std::string, 3>> kHandheld = {
    {"Peso", "P", "MXN"}, {"Rand", "R", "ZAR"}, {"", "", ""}, {"Dinar", "DA", "DZD"}};
// Three lines per entry, in the order label, symbol, third. It must stay in step with kHandheld,
// whose empty entry appears here as three bare line feeds.
const char* kHandheldLines = "Peso\nP\nMXN\nRand\nR\nZAR\n\n\n\nDinar\nDA\nDZD\n";
// Every entry differs from the handheld's, including the one that is empty there, so a mix of both
// sides cannot pass for either.
const char* kDesktopLines = "Won\nW\nKRW\nBaht\nB\nTHB\nRupee\nRs\nINR\nLira\nTL\nTRY\n";

TEST(CustomCurrencies, DecodeHandBuiltEntries) {
  Bytes block = Block(kHandheld);
  // A label filling its 16 bytes without a NUL is read as its first 15.
  std::memcpy(block.data() + 280 + 28 * 2, "ABCDEFGHIJKLMNOP", 16);
  // Entry 2 starts at 336, so its symbol lies at 352 and its third at 356. With all three fields
  // full, a decoder that looked for a NUL instead of stopping at the field's end would run on into
  // the next field.
  std::memcpy(block.data() + 280 + 28 * 2 + 16, "XYZW", 4);
  std::memcpy(block.data() + 280 + 28 * 2 + 20, "12345678", 8);
  CustomCurrencies out;
  ASSERT_TRUE(DecodeCustomCurrencies(block.data(), block.size(), &out));
  EXPECT_EQ(out[0].label, "Peso");
  EXPECT_EQ(out[0].symbol, "P");
  EXPECT_EQ(out[0].third, "MXN");
  EXPECT_EQ(out[2].label, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(out[2].symbol, "XYZ");
  EXPECT_EQ(out[2].third, "1234567");
  EXPECT_EQ(out[3].symbol, "DA");

  // The last entry must lie inside the data: 392 bytes are enough, 391 not.
  const Bytes exact(block.begin(), block.begin() + 392);
  // The heap buffer has exactly 392 bytes, so a memory checker can notice a read past the last
  // entry, which the 400-byte block would hide.
  std::unique_ptr<uint8_t[]> heap(new uint8_t[392]);
  std::copy(exact.begin(), exact.end(), heap.get());
  EXPECT_TRUE(DecodeCustomCurrencies(heap.get(), 392, &out));
  // The marker shows that a refused decode leaves the caller's earlier result alone.
  out[0].label = "kept";
  EXPECT_FALSE(DecodeCustomCurrencies(heap.get(), 391, &out));
  EXPECT_EQ(out[0].label, "kept");
}

TEST(CustomCurrencies, EncodeWritesTheEntriesOnlyAndCutsLongTexts) {
  CustomCurrencies in;
  // Entry 2 is never set, so the encoder must write it as 28 zero bytes over the 0xEE fill.
  in[0] = {"Peso", "P", "MXN"};
  in[1] = {"A label too long to fit", "SYMB", "EightChr"};
  in[3] = {"Dinar", "DA", "DZD"};
  Bytes block(400, 0xEE);
  bool cut = false;
  ASSERT_TRUE(EncodeCustomCurrencies(in, block.data(), block.size(), &cut));
  EXPECT_TRUE(cut);
  // "A label too long to fit" keeps 15 characters, "SYMB" 3 and "EightChr" 7, one less than each
  // field's width because the last byte stays NUL.
  Bytes expected = Block({{"Peso", "P", "MXN"},
                          {"A label too lon", "SYM", "EightCh"},
                          {"", "", ""},
                          {"Dinar", "DA", "DZD"}});
  EXPECT_EQ(block, expected) << "bytes before 280 and after 392 stay as they were";

  // The flag is still true from the first call, so the encoder has to set it back to false itself
  // when everything fits.
  in[1] = {"Rand", "R", "ZAR"};
  ASSERT_TRUE(EncodeCustomCurrencies(in, block.data(), block.size(), &cut));
  EXPECT_FALSE(cut);

  // One byte short of 392. The encoder must refuse before it writes anything, not stop after the
  // entries that would fit.
  Bytes small(391, 0xEE);
  EXPECT_FALSE(EncodeCustomCurrencies(in, small.data(), small.size(), &cut));
  EXPECT_EQ(small, Bytes(391, 0xEE));
}

TEST(CustomCurrencies, TheTableStringHoldsTwelveLines) {
  CustomCurrencies c;
  c[0] = {"Peso", "P", "MXN"};
  c[1] = {"Rand", "R", "ZAR"};
  c[3] = {"Dinar", "DA", "DZD"};
  EXPECT_EQ(CurrenciesToTableString(c), kHandheldLines);
  // Empty entries still give their line feeds, because a line's number alone tells which entry and
  // field it belongs to.
  EXPECT_EQ(CurrenciesToTableString(CustomCurrencies{}), std::string(12, '\n'));

  const CustomCurrencies back = CurrenciesFromTableString(kHandheldLines);
  EXPECT_EQ(back[0].third, "MXN");
  EXPECT_EQ(back[1].label, "Rand");
  EXPECT_EQ(back[2].label, "");
  EXPECT_EQ(back[3].symbol, "DA");
  EXPECT_EQ(back[3].third, "DZD");

  // The last line may lack its line feed, missing lines are empty, lines
  // after the twelfth are not read.
  const CustomCurrencies shortText = CurrenciesFromTableString("Won\nW\nKRW\nBaht");
  EXPECT_EQ(shortText[0].third, "KRW");
  EXPECT_EQ(shortText[1].label, "Baht");
  EXPECT_EQ(shortText[1].symbol, "");
  EXPECT_EQ(shortText[3].third, "");
  const CustomCurrencies empty = CurrenciesFromTableString("");
  EXPECT_EQ(empty[0].label, "");
  const CustomCurrencies longText =
      CurrenciesFromTableString(std::string(kDesktopLines) + "extra\nmore\n");
  EXPECT_EQ(longText[3].third, "TRY");
}

// Which way the currencies go, per sync type and first-sync kind.
class CurrencyExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = Block(kHandheld, 800);
    table_.SetTableString(kDesktopLines);
  }
  // The buffer points into block_ and is not a copy, so what the exchange writes shows up there.
  // Call this after any assignment to block_, which may move the bytes. bufferSize is the room
  // available, blockSize the length of the data in it.
  InfoBlockBuffer Info(uint16_t blockSize = 420) {
    InfoBlockBuffer info{};
    info.buffer = block_.data();
    info.bufferSize = 800;
    info.blockSize = blockSize;
    return info;
  }
  CustomCurrencies InBlock() {
    CustomCurrencies c;
    // EXPECT and not ASSERT, since ASSERT needs a function returning void. After a failure the
    // caller gets empty currencies.
    EXPECT_TRUE(DecodeCustomCurrencies(block_.data(), block_.size(), &c));
    return c;
  }

  Bytes block_;
  CExpenseTable table_;
  CExpenseAdaptor adaptor_;
};

TEST_F(CurrencyExchange, EachRunTakesTheRightSide) {
  struct Case {
    SyncType type;
    FirstSyncKind first;
    bool desktopWins;
  };
  // The desktop wins when it overwrites the handheld or when the first-sync kind is
  // FIRST_SYNC_HANDHELD; in the other rows the handheld wins. The first-sync kind outranks the
  // type: SYNC_HANDHELD_OVERWRITES together with FIRST_SYNC_HANDHELD still takes the desktop's
  // currencies.
  const Case cases[] = {
      {SYNC_FAST, FIRST_SYNC_NONE, false},
      {SYNC_SLOW, FIRST_SYNC_NONE, false},
      {SYNC_HANDHELD_OVERWRITES, FIRST_SYNC_NONE, false},
      {SYNC_FAST, FIRST_SYNC_DESKTOP, false},
      {SYNC_FAST, FIRST_SYNC_HANDHELD, true},
      {SYNC_SLOW, FIRST_SYNC_HANDHELD, true},
      {SYNC_HANDHELD_OVERWRITES, FIRST_SYNC_HANDHELD, true},
      // The desktop overwrites the handheld: its currencies too.
      {SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_NONE, true},
      {SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_DESKTOP, true},
  };
  for (const Case& c : cases) {
    // Each exchange makes both sides equal, so without this reset the next case would start with
    // nothing left to tell the sides apart.
    SetUp();
    // A new adaptor per case, so that the currencies checked below can only come from this case's
    // exchange.
    CExpenseAdaptor adaptor;
    InfoBlockBuffer info = Info();
    adaptor.ExchangeAppInfoExtras(&info, &table_, c.type, c.first);
    const std::string trace =
        "type " + std::to_string(c.type) + ", first " + std::to_string(c.first);
    ASSERT_TRUE(adaptor.ExchangedCurrencies().has_value()) << trace;
    if (c.desktopWins) {
      EXPECT_EQ(table_.GetTableString(), kDesktopLines) << trace;
      EXPECT_EQ(CurrenciesToTableString(InBlock()), kDesktopLines) << trace;
      EXPECT_EQ(CurrenciesToTableString(*adaptor.ExchangedCurrencies()), kDesktopLines) << trace;
      // Writing the currencies back must not disturb what lies ahead of the entries in the block.
      EXPECT_EQ(Bytes(block_.begin(), block_.begin() + 280), Bytes(280, 0xEE)) << trace;
    } else {
      EXPECT_EQ(table_.GetTableString(), kHandheldLines) << trace;
      EXPECT_EQ(CurrenciesToTableString(InBlock()), kHandheldLines) << trace;
      EXPECT_EQ(CurrenciesToTableString(*adaptor.ExchangedCurrencies()), kHandheldLines) << trace;
    }
  }
}

TEST_F(CurrencyExchange, EmptyHandheldEntriesReplaceTheDesktopsInAnOrdinaryRun) {
  // All four entries are passed so that they are zeroed; with fewer, the rest would hold the 0xEE
  // fill and decode as text.
  block_ = Block({{"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}}, 800);
  InfoBlockBuffer info = Info();
  adaptor_.ExchangeAppInfoExtras(&info, &table_, SYNC_FAST, FIRST_SYNC_NONE);
  EXPECT_EQ(table_.GetTableString(), std::string(12, '\n'));
}

TEST_F(CurrencyExchange, LongDesktopTextsAreCutInTheBlock) {
  // Only three lines, so entries 1 to 3 are empty and must replace the handheld's Rand and Dinar.
  // The label has 16 characters and the third 9, so they are cut to 15 and 7; "Ft." just fits.
  table_.SetTableString("Hungarian forint\nFt.\nHUFHUFHUF\n");
  InfoBlockBuffer info = Info();
  adaptor_.ExchangeAppInfoExtras(&info, &table_, SYNC_FAST, FIRST_SYNC_HANDHELD);
  const CustomCurrencies c = InBlock();
  EXPECT_EQ(c[0].label, "Hungarian forin");
  EXPECT_EQ(c[0].symbol, "Ft.");
  EXPECT_EQ(c[0].third, "HUFHUFH");
  EXPECT_EQ(c[1].label, "");
  EXPECT_EQ((*adaptor_.ExchangedCurrencies())[0].label, "Hungarian forin")
      << "the export shows what the handheld holds";
  // The cut is made for the block only: the table keeps the full texts, so here the two sides
  // differ after the exchange.
  EXPECT_EQ(table_.GetTableString(), "Hungarian forint\nFt.\nHUFHUFHUF\n");
}

TEST_F(CurrencyExchange, NothingHappensWithoutABlockThatHoldsTheEntries) {
  const Bytes before = block_;
  // A zeroed info has no buffer and no length.
  InfoBlockBuffer none{};
  adaptor_.ExchangeAppInfoExtras(&none, &table_, SYNC_FAST, FIRST_SYNC_NONE);
  adaptor_.ExchangeAppInfoExtras(nullptr, &table_, SYNC_FAST, FIRST_SYNC_NONE);
  InfoBlockBuffer info = Info();
  adaptor_.ExchangeAppInfoExtras(&info, nullptr, SYNC_FAST, FIRST_SYNC_NONE);
  // The handheld gave only the categories and part of the entries.
  for (uint16_t size : {uint16_t{274}, uint16_t{391}}) {
    InfoBlockBuffer shortBlock = Info(size);
    adaptor_.ExchangeAppInfoExtras(&shortBlock, &table_, SYNC_FAST, FIRST_SYNC_NONE);
    adaptor_.ExchangeAppInfoExtras(&shortBlock, &table_, SYNC_FAST, FIRST_SYNC_HANDHELD);
  }
  // A block larger than the buffer is read only as far as the buffer.
  InfoBlockBuffer small = Info(2000);
  // The smaller of the two sizes counts: 300 is below 392, so nothing may be exchanged although
  // blockSize claims 2000.
  small.bufferSize = 300;
  adaptor_.ExchangeAppInfoExtras(&small, &table_, SYNC_DESKTOP_OVERWRITES, FIRST_SYNC_NONE);
  // The calls above share one table, block and adaptor, so these checks at the end catch a change
  // made by any of them.
  EXPECT_EQ(table_.GetTableString(), kDesktopLines);
  EXPECT_EQ(block_, before);
  EXPECT_FALSE(adaptor_.ExchangedCurrencies().has_value());
}

}  // namespace
