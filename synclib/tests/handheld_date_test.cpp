// The handheld's date and calendar time, in a zone with summer time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "synclib/core/handheld_date.h"

namespace dbrelay {
namespace {

class SyncHandheldDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five hours west of UTC, summer time from the second Sunday of March to
    // the first Sunday of November.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
  }
  static HandheldDateTime D(uint16_t y, uint8_t mo, uint8_t d, uint8_t h = 0, uint8_t mi = 0,
                            uint8_t s = 0) {
    return HandheldDateTime{y, mo, d, h, mi, s, 0};
  }
  static bool Same(const HandheldDateTime& a, const HandheldDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
  }
};

TEST_F(SyncHandheldDateTest, NoDateFormsGiveTimeZero) {
  for (const HandheldDateTime& date : {D(0, 5, 5, 5), D(1904, 1, 1, 12), D(1904, 1, 1, 0)}) {
    SyncTime t = 123;
    EXPECT_EQ(HandheldDateToTime(date, &t), 0);
    EXPECT_EQ(t, 0);
  }
}

TEST_F(SyncHandheldDateTest, MonthOutsideTheYearReadsAsJanuary) {
  SyncTime january, zero, thirteen;
  ASSERT_EQ(HandheldDateToTime(D(2001, 1, 10, 8), &january), 0);
  ASSERT_EQ(HandheldDateToTime(D(2001, 0, 10, 8), &zero), 0);
  ASSERT_EQ(HandheldDateToTime(D(2001, 13, 10, 8), &thirteen), 0);
  EXPECT_EQ(zero, january);
  EXPECT_EQ(thirteen, january);
  EXPECT_EQ(january, 979131600);  // 2001-01-10 13:00 UTC
}

TEST_F(SyncHandheldDateTest, SummerDateIsReadAsLocalTime) {
  SyncTime t;
  ASSERT_EQ(HandheldDateToTime(D(2001, 7, 4, 12), &t), 0);
  EXPECT_EQ(t, 994262400);  // 2001-07-04 16:00 UTC: four hours west in summer
}

// A date read from the handheld and written back unchanged comes out as it
// went in, on both sides of a change of summer time and in the hour that
// happens twice.
TEST_F(SyncHandheldDateTest, DateReadAndWrittenBackIsUnchanged) {
  for (const HandheldDateTime& date :
       {D(2001, 7, 4, 12, 30, 5), D(2001, 1, 15, 23, 59, 59), D(2001, 3, 11, 1, 59),
        D(2001, 3, 11, 3, 0), D(2001, 11, 4, 1, 30), D(1969, 12, 31, 19, 0, 1),
        D(2037, 12, 31, 23)}) {
    SyncTime t;
    ASSERT_EQ(HandheldDateToTime(date, &t), 0);
    HandheldDateTime back{};
    ASSERT_EQ(TimeToHandheldDate(t, &back), 0);
    EXPECT_TRUE(Same(back, date)) << date.year << "-" << int{date.month} << "-" << int{date.day}
                                  << " " << int{date.hour} << ":" << int{date.minute};
  }
}

TEST_F(SyncHandheldDateTest, NoDateStaysNoDate) {
  SyncTime t;
  ASSERT_EQ(HandheldDateToTime(D(0, 0, 0), &t), 0);
  HandheldDateTime back = D(2001, 2, 3, 4, 5, 6);
  back.pad = 0x5A;
  ASSERT_EQ(TimeToHandheldDate(t, &back), 0);
  EXPECT_EQ(back.year, 0);
  EXPECT_EQ(back.month, 0);
  EXPECT_EQ(back.hour, 0);
  EXPECT_EQ(back.pad, 0x5A);  // the pad byte is left as it was
}

TEST_F(SyncHandheldDateTest, TimeBrokenDownAsLocalTime) {
  HandheldDateTime d{};
  ASSERT_EQ(TimeToHandheldDate(1, &d), 0);
  EXPECT_TRUE(Same(d, D(1969, 12, 31, 19, 0, 1)));
  ASSERT_EQ(TimeToHandheldDate(994262400, &d), 0);
  EXPECT_TRUE(Same(d, D(2001, 7, 4, 12)));
}

TEST_F(SyncHandheldDateTest, DateBeyondThe32BitRangeFails) {
  SyncTime t = 5;
  EXPECT_EQ(HandheldDateToTime(D(2100, 1, 1), &t), -1);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(HandheldDateToTime(D(1900, 6, 1), &t), -1);
}

TEST_F(SyncHandheldDateTest, WireFormHasTheYearBigEndian) {
  uint8_t wire[8];
  PutHandheldDate(wire, D(1998, 12, 31, 23, 58, 57));
  const uint8_t expected[8] = {0x07, 0xCE, 12, 31, 23, 58, 57, 0};
  EXPECT_EQ(0, std::memcmp(wire, expected, 8));
  EXPECT_TRUE(Same(GetHandheldDate(expected), D(1998, 12, 31, 23, 58, 57)));
}

}  // namespace
}  // namespace dbrelay
