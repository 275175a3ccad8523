#include "conduits/framework/packed_date.h"

#include <gtest/gtest.h>

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/tests/local_zone.h"

namespace {

// Seconds since 1970 at 00:00 UTC of a civil date.
constexpr SyncTime kJan1970 = 0;
constexpr SyncTime kFeb29_2000 = 951782400;
constexpr SyncTime kMar7_1999 = 920764800;
constexpr SyncTime kDec31_2031 = 1956441600;
constexpr SyncTime kJan1_2032 = 1956528000;

// Words built from the bit layout: (year - 1904) << 9 | month << 5 | day.
struct WordCase {
  uint16_t word;
  SyncTime time;
  int32_t result;
};

TEST(PackedDate, WordsUnpackToLocalMidnight) {
  LocalZone utc("UTC0");
  const WordCase cases[] = {
      {0x0021, kJan1970, kDateTranslated},                      // 1904-01-01
      {(65 << 9) | (12 << 5) | 31, 31449600, kDateTranslated},  // 1969-12-31: 1970-12-31
      {(66 << 9) | (1 << 5) | 1, kJan1970, 0},                  // 1970-01-01
      {(95 << 9) | (3 << 5) | 7, kMar7_1999, 0},                // 1999-03-07
      {(96 << 9) | (2 << 5) | 29, kFeb29_2000, 0},              // leap day
      {(127 << 9) | (12 << 5) | 31, kDec31_2031, 0},            // last date the word holds
      {(96 << 9) | (0 << 5) | 29, 978048000, 0},                // month 0 is December: 2000-12-29
      {(96 << 9) | (13 << 5) | 29, 978048000, 0},               // month 13 likewise
      {(97 << 9) | (2 << 5) | 29, 983404800, 0},                // 2001-02-29 runs on to 1 March
  };
  for (const WordCase& c : cases) {
    SyncTime time = -5;
    EXPECT_EQ(PackedDateToTime(c.word, &time), c.result) << std::hex << c.word;
    EXPECT_EQ(time, c.time) << std::hex << c.word;
  }
}

TEST(PackedDate, TimesPackToTheirLocalDate) {
  LocalZone utc("UTC0");
  const WordCase cases[] = {
      {(66 << 9) | (1 << 5) | 1, kJan1970, 0},
      {(66 << 9) | (1 << 5) | 1, 86399, 0},
      {(96 << 9) | (2 << 5) | 29, kFeb29_2000 + 43200, 0},
      {(127 << 9) | (12 << 5) | 31, kDec31_2031 + 86399, 0},
      {(65 << 9) | (12 << 5) | 31, -1, 0},  // 1969-12-31 23:59:59 still fits the word
      {0, INT32_MIN, kPackRecordFailed},    // 1901: before the word's first year
      {0, kJan1_2032, kPackRecordFailed},   // after its last
  };
  for (const WordCase& c : cases) {
    uint16_t word = 0x1234;
    EXPECT_EQ(TimeToPackedDate(c.time, &word), c.result) << c.time;
    EXPECT_EQ(word, c.result == 0 ? c.word : 0x1234) << c.time;
  }
}

TEST(PackedDate, UsesTheLocalDate) {
  LocalZone zone("EST5");  // five hours behind UTC, no summer time
  uint16_t word = 0;
  ASSERT_EQ(TimeToPackedDate(kMar7_1999, &word), 0);  // still 6 March there
  EXPECT_EQ(word, (95 << 9) | (3 << 5) | 6);
  SyncTime time = 0;
  ASSERT_EQ(PackedDateToTime((95 << 9) | (3 << 5) | 7, &time), 0);
  EXPECT_EQ(time, kMar7_1999 + 5 * 3600);
}

TEST(PackedDate, NoDateAndTheLastDayBeforeMaxDate) {
  LocalZone utc("UTC0");
  SyncTime time = 0;
  EXPECT_EQ(UnpackDateField(0xFFFF, &time), 0);
  EXPECT_EQ(time, maxDate);

  for (SyncTime t : {maxDate, maxDate - 86399}) {
    uint16_t word = 0;
    EXPECT_EQ(PackDateField(t, &word), 0);
    EXPECT_EQ(word, 0xFFFF);
  }
  // One second earlier is a real date: 2031-12-31, the handheld's last.
  uint16_t word = 0;
  EXPECT_EQ(PackDateField(maxDate - 86400, &word), 0);
  EXPECT_EQ(word, (127 << 9) | (12 << 5) | 31);
  // Beyond the no-date value the handheld has no word for it.
  word = 0x1234;
  EXPECT_EQ(PackDateField(maxDate + 1, &word), kPackRecordFailed);
  EXPECT_EQ(word, 0x1234);
}

TEST(PackedDate, TheHandheldsLastDayStaysARealDateInEveryZone) {
  for (const char* tz : {"UTC0", "<-12>12", "<+14>-14"}) {
    LocalZone zone(tz);
    SyncTime time = 0;
    ASSERT_EQ(PackedDateToTime((127 << 9) | (12 << 5) | 31, &time), 0) << tz;
    uint16_t word = 0;
    ASSERT_EQ(PackDateField(time, &word), 0) << tz;
    EXPECT_EQ(word, (127 << 9) | (12 << 5) | 31) << tz;
  }
}

}  // namespace
