/*
 * Tests the timer service, whose worker thread calls back the slots that are due. Most tests
 * replace the clock by gNow and ask for a worker pass at a chosen time, so the due times are exact
 * and need no real waiting. RecordTick collects the calls in gTicks, which worker and test share
 * under a lock. A slot starts suspended, must be resumed before it ticks, and is due its period
 * plus one millisecond after the resume. The last test uses the steady clock and checks lower
 * bounds only.
 */
#include "transport/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using timersvc::AddTimer;
using timersvc::RemoveTimer;
using timersvc::ResumeTimer;
using timersvc::RunWorkerPassForTest;
using timersvc::StartTimerService;
using timersvc::StopTimerService;
using timersvc::SuspendTimer;
using timersvc::WorkerPassesForTest;

constexpr int kKind = timersvc::kTimerKindThread;

// The service's clock in these tests: it moves only when a test moves it.
std::atomic<uint64_t> gNow{1000};
// Called by the service in place of its own clock, also from the worker, hence the atomic gNow.
uint64_t TestClock() {
  return gNow;
}

struct Tick {
  int kind;
  int id;
  void* userData;
  int reason;
  // The test clock at the call, while at is real time; the scripts check the first, the
  // steady-clock test the second.
  uint64_t now;
  std::chrono::steady_clock::time_point at;
};

std::mutex gTicksLock;
std::vector<Tick> gTicks;

// Runs on the worker thread, so the list is only touched under gTicksLock.
void RecordTick(int kind, int id, void* userData, int reason) {
  std::lock_guard hold(gTicksLock);
  gTicks.push_back({kind, id, userData, reason, gNow, std::chrono::steady_clock::now()});
}

// Returns a copy, so a test can go through it while the worker adds more.
std::vector<Tick> Ticks() {
  std::lock_guard hold(gTicksLock);
  return gTicks;
}

// Waits for something the worker does on its own; generous, as machines get busy.
bool WaitUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class TimerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 1000;
    {
      std::lock_guard hold(gTicksLock);
      gTicks.clear();
    }
    // Set before the service starts, so the worker does not plan with the real clock first.
    timersvc::SetClockForTest(TestClock);
    ASSERT_EQ(StartTimerService(), kKind);
  }
  void TearDown() override {
    // Stopped before the clock is put back, so no worker runs across the change. The result is
    // ignored because some tests have stopped the service already.
    StopTimerService(kKind);
    timersvc::SetClockForTest(nullptr);
  }
  // Moves the clock and lets the worker look at the slots once.
  static void PassAt(uint64_t now) {
    // The clock moves first; the pass then judges the slots by the new time.
    gNow = now;
    ASSERT_TRUE(RunWorkerPassForTest());
  }
};

TEST_F(TimerServiceTest, FailingCallsChangeNothing) {
  ASSERT_EQ(AddTimer(kKind, RecordTick, 100, nullptr), 1);
  // The service is already running, and a second start answers 0, which is no valid kind.
  EXPECT_EQ(StartTimerService(), 0);
  for (int kind : {0, 1, 3}) {
    EXPECT_EQ(AddTimer(kind, RecordTick, 100, nullptr), 0) << kind;
    EXPECT_EQ(StopTimerService(kind), -1) << kind;
  }
  EXPECT_EQ(AddTimer(kKind, nullptr, 100, nullptr), 0);

  const std::pair<const char*, int (*)(int, int)> slotOps[] = {
      {"remove", RemoveTimer}, {"suspend", SuspendTimer}, {"resume", ResumeTimer}};
  for (auto [name, op] : slotOps) {
    // Covers ids below the first slot, beyond the last one (5 of 4), and a slot within range that
    // nobody has taken.
    for (int id : {0, -1, 5, 2 /* free */}) EXPECT_EQ(op(kKind, id), -1) << name << " id " << id;
    for (int kind : {0, 1, 3}) EXPECT_EQ(op(kind, 1), -1) << name << " kind " << kind;
  }

  // Slot 1 is as it was: suspended once, so one resume activates it.
  EXPECT_EQ(ResumeTimer(kKind, 1), 0);
  EXPECT_EQ(ResumeTimer(kKind, 1), -1);  // already active
  EXPECT_EQ(RemoveTimer(kKind, 1), 0);
  EXPECT_EQ(RemoveTimer(kKind, 1), -1);
}

TEST_F(TimerServiceTest, SlotsAreTakenInOrderAndAFifthAddFails) {
  for (int id = 1; id <= timersvc::kTimerSlots; ++id) {
    EXPECT_EQ(AddTimer(kKind, RecordTick, 100, nullptr), id);
  }
  EXPECT_EQ(AddTimer(kKind, RecordTick, 100, nullptr), 0);
  EXPECT_EQ(RemoveTimer(kKind, 2), 0);
  // The lowest free slot is taken, so the gap left by slot 2 is filled.
  EXPECT_EQ(AddTimer(kKind, RecordTick, 100, nullptr), 2);
}

TEST_F(TimerServiceTest, StopClearsSlotsUntilStartedAgain) {
  int marker = 0;
  ASSERT_EQ(AddTimer(kKind, RecordTick, 10, &marker), 1);
  ASSERT_EQ(AddTimer(kKind, RecordTick, 10, &marker), 2);
  // One slot is active and one suspended when the service stops; both have to disappear.
  ASSERT_EQ(ResumeTimer(kKind, 1), 0);

  EXPECT_EQ(StopTimerService(kKind), 0);
  EXPECT_EQ(StopTimerService(kKind), -1);
  EXPECT_EQ(AddTimer(kKind, RecordTick, 10, &marker), 0);
  EXPECT_EQ(ResumeTimer(kKind, 2), -1);
  EXPECT_EQ(SuspendTimer(kKind, 1), -1);
  EXPECT_EQ(RemoveTimer(kKind, 1), -1);
  // There is no worker left to run a pass.
  EXPECT_FALSE(RunWorkerPassForTest());

  ASSERT_EQ(StartTimerService(), kKind);
  EXPECT_EQ(SuspendTimer(kKind, 1), -1);  // the old slots are gone
  EXPECT_EQ(SuspendTimer(kKind, 2), -1);
  EXPECT_EQ(AddTimer(kKind, RecordTick, 10, &marker), 1);
  // Far beyond the due time of 1011, yet nothing ticks: the new slot 1 was never resumed and must
  // not inherit the active state of the old one.
  PassAt(100000);
  EXPECT_TRUE(Ticks().empty());
}

// A slot added at clock 1000 with period 100 (a tick period of 101 ms); each
// step moves the clock, optionally suspends or resumes the slot, and lets the
// worker run once.
enum class Op { kNone, kSuspend, kResume };
struct Step {
  uint64_t now;
  Op op;
  // Not looked at for kNone.
  int result;    // of the operation
  // Counted from the start of the script, not for this step alone.
  size_t ticks;  // after the worker's pass
};
struct Script {
  const char* name;
  std::vector<Step> steps;
};

class TimerScriptTest : public TimerServiceTest, public ::testing::WithParamInterface<Script> {};

TEST_P(TimerScriptTest, TicksComeWhenDue) {
  int marker = 0;
  ASSERT_EQ(AddTimer(kKind, RecordTick, 100, &marker), 1);
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(testing::Message() << "at " << step.now);
    // Set before the operation, because a resume counts the new period from the current clock.
    gNow = step.now;
    if (step.op == Op::kSuspend) {
      EXPECT_EQ(SuspendTimer(kKind, 1), step.result);
    } else if (step.op == Op::kResume) {
      EXPECT_EQ(ResumeTimer(kKind, 1), step.result);
    }
    size_t before = Ticks().size();
    PassAt(step.now);
    std::vector<Tick> ticks = Ticks();
    ASSERT_EQ(ticks.size(), step.ticks);
    // A tick that came in this pass must carry this step's time, not that of an earlier one.
    if (ticks.size() > before) {
      EXPECT_EQ(ticks.back().now, step.now);
    }
  }
  for (const Tick& t : Ticks()) {
    EXPECT_EQ(t.kind, kKind);
    EXPECT_EQ(t.id, 1);
    EXPECT_EQ(t.userData, &marker);
    EXPECT_EQ(t.reason, 1);
  }
}

// Due times follow from the last resume or tick plus 101: resumed at 1000 means 1101, then 1202. A
// second pass at 1101 adds nothing. In SuspendTwiceNeedsTwoResumes the slot starts with one
// suspension and gets another, so the resume at 1000 leaves one and only the resume at 5000 starts
// the period that ends at 5101. In SuspendedBetweenTicks the time before the suspension is not
// credited: the resume at 1290 leads to 1391.
INSTANTIATE_TEST_SUITE_P(
    Slots, TimerScriptTest,
    ::testing::Values(
        Script{"NeverResumedNeverFires",
               {{1000, Op::kNone, 0, 0}, {5000, Op::kNone, 0, 0}, {900000, Op::kNone, 0, 0}}},
        Script{"FiresEveryPeriodPlusOne",
               {{1000, Op::kResume, 0, 0},
                {1100, Op::kNone, 0, 0},
                {1101, Op::kNone, 0, 1},
                {1101, Op::kNone, 0, 1},
                {1201, Op::kNone, 0, 1},
                {1202, Op::kNone, 0, 2},
                // Late: one tick, and the next one a period after it.
                {1500, Op::kNone, 0, 3},
                {1600, Op::kNone, 0, 3},
                {1601, Op::kNone, 0, 4}}},
        Script{"ResumeStartsAFullPeriod",
               {{1050, Op::kResume, 0, 0},
                {1101, Op::kNone, 0, 0},  // the due time the add had set
                {1150, Op::kNone, 0, 0},
                {1151, Op::kNone, 0, 1}}},
        Script{"SuspendTwiceNeedsTwoResumes",
               {{1000, Op::kSuspend, 0, 0},
                {1000, Op::kResume, 0, 0},
                {5000, Op::kNone, 0, 0},
                {5000, Op::kResume, 0, 0},
                {5100, Op::kNone, 0, 0},
                {5101, Op::kNone, 0, 1}}},
        Script{"ResumeOfActiveSlotChangesNothing",
               {{1000, Op::kResume, 0, 0}, {1050, Op::kResume, -1, 0}, {1101, Op::kNone, 0, 1}}},
        Script{"SuspendedBetweenTicks",
               {{1000, Op::kResume, 0, 0},
                {1101, Op::kNone, 0, 1},
                {1150, Op::kSuspend, 0, 1},
                {1250, Op::kNone, 0, 1},
                {1290, Op::kResume, 0, 1},
                {1390, Op::kNone, 0, 1},
                {1391, Op::kNone, 0, 2}}}),
    [](const testing::TestParamInfo<Script>& info) { return info.param.name; });

TEST_F(TimerServiceTest, SuspendedSlotsWakeTheWorkerButAreNeverCalled) {
  // Periods 10 to 13 fill all four slots, and none of them is resumed.
  for (uint32_t period = 10; period < 14; ++period) {
    ASSERT_NE(AddTimer(kKind, RecordTick, period, nullptr), 0);
  }
  ASSERT_TRUE(RunWorkerPassForTest());  // the worker plans around the slots from now on
  // Far past every due time, so a slot called in spite of its suspension would show up in the
  // list.
  gNow = 900000;
  uint64_t passes = WorkerPassesForTest();
  // The worker must get through these passes by itself; the test asks for none.
  EXPECT_TRUE(WaitUntil([&] { return WorkerPassesForTest() >= passes + 3; }));
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(TimerServiceTest, ResumeWakesAWorkerThatPlannedTooLate) {
  ASSERT_EQ(AddTimer(kKind, RecordTick, 100000, nullptr), 1);
  ASSERT_TRUE(RunWorkerPassForTest());  // plans to sleep 100 s
  // Read once the long sleep is planned, so a higher count means that the worker woke again.
  uint64_t passes = WorkerPassesForTest();
  ASSERT_EQ(AddTimer(kKind, RecordTick, 10, nullptr), 2);
  ASSERT_EQ(ResumeTimer(kKind, 2), 0);
  // WaitUntil gives up after 10 s, well short of the planned 100 s, so the pass must come from the
  // new slot.
  EXPECT_TRUE(WaitUntil([&] { return WorkerPassesForTest() > passes; }));
  // Slot 2 was resumed at 1000 with period 10, so 1011 is the first moment it is due.
  gNow = 1011;
  ASSERT_TRUE(WaitUntil([] { return !Ticks().empty(); }));  // no help from the test
  EXPECT_EQ(Ticks().front().id, 2);
}

// Acts like a transport whose tick sends a keep-alive: it suspends and resumes
// its own slot, and touches the others, from the worker with the lock held.
std::atomic<int> gControlCalls{0};
std::vector<int> gControlResults;

void ControlSlots(int kind, int id, void*, int) {
  // Only the first call changes slots; later ones are just counted.
  if (gControlCalls++ != 0) return;
  // A braced list is evaluated from left to right, and the order matters: the add can get slot 3
  // only because the remove before it has freed that slot.
  gControlResults = {SuspendTimer(kind, id), ResumeTimer(kind, id),
                     SuspendTimer(kind, 2),  ResumeTimer(kind, 2),
                     RemoveTimer(kind, 3),   AddTimer(kind, RecordTick, 10, nullptr)};
}

TEST_F(TimerServiceTest, CallbackMayControlSlots) {
  gControlCalls = 0;
  ASSERT_EQ(AddTimer(kKind, ControlSlots, 10, nullptr), 1);
  ASSERT_EQ(AddTimer(kKind, RecordTick, 10, nullptr), 2);
  ASSERT_EQ(AddTimer(kKind, RecordTick, 10, nullptr), 3);
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(ResumeTimer(kKind, id), 0);  // all due at 1011

  // Slot 1 is called first and changes the other two before their turn, although they were due in
  // the same pass.
  PassAt(1011);
  EXPECT_EQ(gControlCalls, 1);
  EXPECT_EQ(gControlResults, (std::vector<int>{0, 0, 0, 0, 0, 3}));
  EXPECT_TRUE(Ticks().empty());  // slot 2 restarted its period, slot 3 is a new, suspended one

  // Slots 1 and 2 both restarted at 1011 and are due again at 1011 + 11 = 1022.
  PassAt(1022);
  // The second call of slot 1 shows that suspending and resuming itself has not cost the slot its
  // place.
  EXPECT_EQ(gControlCalls, 2);
  std::vector<Tick> ticks = Ticks();
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].id, 2);
}

std::atomic<bool> gSlowEntered{false};
std::atomic<bool> gSlowFinished{false};

// Stays long enough in the callback for the test to call StopTimerService in the middle of it.
void SlowCallback(int, int, void*, int) {
  gSlowEntered = true;
  std::this_thread::sleep_for(200ms);
  gSlowFinished = true;
}

TEST_F(TimerServiceTest, StopWaitsForARunningCallback) {
  gSlowEntered = false;
  gSlowFinished = false;
  ASSERT_EQ(AddTimer(kKind, SlowCallback, 10, nullptr), 1);
  ASSERT_EQ(ResumeTimer(kKind, 1), 0);
  gNow = 1011;
  // Waits until the callback is running; a stop before that would prove nothing.
  ASSERT_TRUE(WaitUntil([] { return gSlowEntered.load(); }));
  EXPECT_EQ(StopTimerService(kKind), 0);
  // True only if the stop returned after the callback had ended, so its user data may be released
  // from then on.
  EXPECT_TRUE(gSlowFinished);
}

// The steady clock, with short real periods: only lower bounds are checked.
TEST(TimerServiceSteadyClock, TicksRepeatNoSoonerThanPlanned) {
  {
    // This test runs without the fixture, so it has to clear the ticks of earlier tests itself.
    std::lock_guard hold(gTicksLock);
    gTicks.clear();
  }
  ASSERT_EQ(StartTimerService(), kKind);
  // Taken before the slot is even added, so the measured time can only be longer than the true
  // one.
  auto resumed = std::chrono::steady_clock::now();
  ASSERT_EQ(AddTimer(kKind, RecordTick, 20, nullptr), 1);
  ASSERT_EQ(ResumeTimer(kKind, 1), 0);
  bool ticked = WaitUntil([] { return Ticks().size() >= 3; });
  // Stopped before the assertion, which would otherwise leave the service running for later tests
  // when it fails. It also means the list no longer grows.
  EXPECT_EQ(StopTimerService(kKind), 0);
  ASSERT_TRUE(ticked);

  std::vector<Tick> ticks = Ticks();
  EXPECT_GE(ticks[0].at - resumed, 20ms);
  // Compares neighbouring ticks; 49 ms leaves a millisecond of tolerance below the worker's
  // shortest wait, which here exceeds the 21 ms tick period.
  for (size_t i = 1; i < ticks.size(); ++i) {
    EXPECT_GE(ticks[i].at - ticks[i - 1].at, 49ms) << "the worker never waits less than 50 ms";
  }
}

}  // namespace
