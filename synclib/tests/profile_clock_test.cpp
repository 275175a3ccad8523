// The profile clock's states and its log lines, on a fake process clock.
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

using ::testing::ElementsAre;

class SyncProfileClockTest : public SyncTest {};

// The fake clock moves only by Advance, in milliseconds: 1500 + 500 gives 2.000 seconds, where
// counting the pause would give 9.000.
TEST_F(SyncProfileClockTest, AccumulatesOnlyWhileRunning) {
  CProfileClock watch(0x10);
  watch.StartClock("go");
  clock.Advance(1500);
  watch.PauseClock("");
  clock.Advance(7000);  // paused: not counted
  watch.ResumeClock("");
  clock.Advance(500);
  watch.EndClock("Conduit");
  EXPECT_THAT(LogTexts(), ElementsAre("go", "Conduit - 2.000 seconds"));
  EXPECT_EQ(watch.m_ulState, CProfileClock::kEnded);
}

TEST_F(SyncProfileClockTest, ClockWithoutBit4DoesNothing) {
  // 0x08 lacks bit 4, which is 0x10, so even the state and the sum stay as constructed.
  CProfileClock watch(0x08);
  watch.StartClock("go");
  clock.Advance(100);
  watch.EndClock("x");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(watch.m_ulState, CProfileClock::kNotStarted);
  EXPECT_EQ(watch.m_dSeconds, 0);
}

TEST_F(SyncProfileClockTest, EndWithoutStartLogsZero) {
  CProfileClock watch(0x10);
  // Ending a clock that never ran still writes its line, with a sum of zero.
  watch.EndClock("Session");
  EXPECT_THAT(LogTexts(), ElementsAre("Session - 0.000 seconds"));
}

TEST_F(SyncProfileClockTest, CallsOutOfTurnDoNothing) {
  CProfileClock watch(0x10);
  watch.ResumeClock("not paused");  // never started: nothing
  watch.StartClock("");
  clock.Advance(1000);
  watch.PauseClock("p1");
  clock.Advance(1000);
  watch.PauseClock("p2");  // already paused
  watch.ResumeClock("r");
  watch.ResumeClock("r again");  // running again: nothing
  clock.Advance(250);
  watch.EndClock("t");
  // 1000 ms before the first pause and 250 after the resume make 1.250. A second pause that
  // counted time again would give 2.250.
  EXPECT_THAT(LogTexts(), ElementsAre("p1", "r", "t - 1.250 seconds"));
}

TEST_F(SyncProfileClockTest, StartRestartsAndAssignmentCopiesEveryField) {
  CProfileClock watch(0x10);
  watch.StartClock("");
  clock.Advance(3000);
  // Starting a running clock discards the 3000 ms so far, so the end reports 0.400 and not 3.400.
  watch.StartClock("");
  clock.Advance(400);
  // Level 0 differs from the source's 0x10, so the level seen below can only have come from the
  // assignment.
  CProfileClock copy(0);
  copy = watch;
  EXPECT_EQ(copy.m_ulLevel, 0x10u);
  EXPECT_EQ(copy.m_ulState, CProfileClock::kRunning);
  EXPECT_EQ(copy.m_ulStartTick, watch.m_ulStartTick);
  copy.EndClock("copy");
  EXPECT_THAT(LogTexts(), ElementsAre("copy - 0.400 seconds"));
  copy.SetLogLevel(0);
  copy.StartClock("quiet");
  // With its level cleared the copy ignores StartClock and keeps the state EndClock left.
  EXPECT_EQ(copy.m_ulState, CProfileClock::kEnded);
}

}  // namespace
}  // namespace synctest
