// Removing all of one owner's windows, timers and watches at once, as a
// plug-in being unloaded needs: nothing of it may run or live on afterwards.
#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"

namespace {

using namespace platform;
using msgloop_test::ManualClock;
using msgloop_test::RecordingWindow;
using msgloop_test::TestPipe;

// Copies of a token live in the closures of one registrant: when none is
// left but the test's own, every closure holding it has been destroyed.
using Token = std::shared_ptr<int>;
bool Released(const Token& token) {
  return token.use_count() == 1;
}

class OwnerTest : public ::testing::Test {
 protected:
  ManualClock clock;
  MessageLoop loop{&clock};
};

// One of each kind of registration, made by whoever is the current owner,
// each counting its calls; everything is made ready, and its messages queued.
struct Registrant {
  Registrant(MessageLoop& loop, ManualClock& clock) : loop(loop), clock(clock) {
    window.Create("Plug", "");
    loop.SetTimer(window.hwnd(), 1, 100);
    windowWatch = loop.WatchFd(windowPipe.readEnd(), FD_READ, window.hwnd(), WM_USER + 1);
    loop.Post(window.hwnd(), WM_USER + 2);
    Token t = token;
    timer = loop.SetTimer(100, [this, t](uint32_t) { ++calls; });
    callbackWatch = loop.WatchFd(callbackPipe.readEnd(), FD_READ, [this, t](int, uint32_t) {
      ++calls;
      callbackPipe.Read();
    });
    window.onMessage = [this](uint32_t m, WParam, LParam) -> LResult {
      if (m != WM_DESTROY) ++calls;
      if (m == WM_USER + 1) windowPipe.Read();
      return 0;
    };
  }
  void MakeReady() {
    windowPipe.Write();
    callbackPipe.Write();
  }
  MessageLoop& loop;
  ManualClock& clock;
  Token token = std::make_shared<int>(0);
  RecordingWindow window;
  TestPipe windowPipe, callbackPipe;
  uint32_t timer = 0, windowWatch = 0, callbackWatch = 0;
  int calls = 0;
};

TEST_F(OwnerTest, RemovalLeavesNoneOfTheOwnersCallbacksAndSparesTheRest) {
  const RegistrationOwner plugin = MessageLoop::BeginOwner();
  std::unique_ptr<Registrant> mine;
  {
    OwnerScope scope(plugin, loop);
    EXPECT_EQ(loop.CurrentOwner(), plugin);
    mine = std::make_unique<Registrant>(loop, clock);
  }
  EXPECT_EQ(loop.CurrentOwner(), 0u);
  Registrant others(loop, clock);
  mine->MakeReady();
  others.MakeReady();
  clock.now += 100;
  Message msg;
  ASSERT_TRUE(loop.Peek(msg, false));
  ASSERT_EQ(loop.QueuedCount(), 10u);  // posted, two ticks, two readinesses each

  const Hwnd hwnd = mine->window.hwnd();
  loop.RemoveAllOf(plugin);
  EXPECT_EQ(loop.QueuedCount(), 5u);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(mine->window.destroys, 1);
  EXPECT_FALSE(loop.KillTimer(hwnd, 1));
  EXPECT_FALSE(loop.KillTimer(mine->timer));
  EXPECT_FALSE(loop.UnwatchFd(mine->windowWatch));
  EXPECT_FALSE(loop.UnwatchFd(mine->callbackWatch));
  EXPECT_TRUE(Released(mine->token));

  EXPECT_EQ(loop.Pump(100), 5);
  EXPECT_EQ(others.calls, 5);
  mine->MakeReady();
  for (int i = 0; i < 3; ++i) {
    clock.now += 100;
    loop.Pump(100);
  }
  EXPECT_EQ(mine->calls, 0);
  EXPECT_GT(others.calls, 5);
  EXPECT_FALSE(Released(others.token));

  loop.RemoveAllOf(0);  // nobody's: removes nothing
  EXPECT_TRUE(IsWindow(others.window.hwnd()));
  EXPECT_TRUE(loop.KillTimer(others.timer));
}

// Removal from inside one of the owner's own callbacks, of each kind: the
// other callbacks are gone when RemoveAllOf returns, the running one as soon
// as it returns, and none of the owner's queued messages runs after it.
TEST_F(OwnerTest, RemovalInsideTheOwnersOwnCallback) {
  enum class From { kTimer, kWatch, kWindow };
  for (From from : {From::kTimer, From::kWatch, From::kWindow}) {
    SCOPED_TRACE(static_cast<int>(from));
    const RegistrationOwner plugin = MessageLoop::BeginOwner();
    OwnerScope scope(plugin, loop);
    Registrant mine(loop, clock);
    Token running = std::make_shared<int>(0);
    bool othersGoneInside = false;
    int removals = 0;
    std::function<void()> remove = [&, running] {
      ++removals;
      loop.RemoveAllOf(plugin);
      othersGoneInside = Released(mine.token);
    };
    TestPipe pipe;
    switch (from) {
      case From::kTimer:
        loop.SetTimer(50, [remove](uint32_t) { remove(); });
        break;
      case From::kWatch:
        loop.WatchFd(pipe.readEnd(), FD_READ, [remove](int, uint32_t) { remove(); });
        pipe.Write();
        break;
      case From::kWindow:
        mine.window.onMessage = [remove](uint32_t m, WParam, LParam) -> LResult {
          if (m == WM_USER + 2) remove();
          return 0;
        };
        break;
    }
    remove = nullptr;
    mine.MakeReady();
    clock.now += 100;
    loop.Pump(100);
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(othersGoneInside);
    EXPECT_EQ(mine.calls, from == From::kWindow ? 0 : 3);  // what came before the removal
    // A window procedure is the window object's, not the loop's, to keep.
    if (from != From::kWindow) {
      EXPECT_TRUE(Released(running));
    }
    EXPECT_FALSE(IsWindow(mine.window.hwnd()));
    EXPECT_EQ(loop.QueuedCount(), 0u);
  }
}

TEST_F(OwnerTest, WhatAnOwnersCallbackRegistersBelongsToIt) {
  const RegistrationOwner plugin = MessageLoop::BeginOwner();
  RecordingWindow managers;
  ASSERT_NE(managers.Create("Manager", ""), 0u);
  uint32_t later = 0;
  RegistrationOwner seenInManagers = 0xFFFF;
  managers.onMessage = [&](uint32_t, WParam, LParam) -> LResult {
    seenInManagers = loop.CurrentOwner();
    return 0;
  };
  Token token = std::make_shared<int>(0);
  {
    OwnerScope scope(plugin, loop);
    loop.SetTimer(100, [&, token](uint32_t id) {
      EXPECT_EQ(loop.CurrentOwner(), plugin);
      loop.KillTimer(id);
      later = loop.SetTimer(100, [token](uint32_t) {});  // made outside the scope
      // A nested pump inside the plug-in's callback still runs the manager's
      // window as the manager's.
      loop.Post(managers.hwnd(), WM_USER);
      loop.Pump(10);
    });
  }
  clock.now += 100;
  loop.Pump(10);
  ASSERT_NE(later, 0u);
  EXPECT_EQ(seenInManagers, 0u);
  EXPECT_FALSE(Released(token));

  // So does a pump of the plug-in's own, under its scope (a dialog of its).
  seenInManagers = 0xFFFF;
  {
    OwnerScope scope(plugin, loop);
    loop.Post(managers.hwnd(), WM_USER);
    loop.Pump(10);
  }
  EXPECT_EQ(seenInManagers, 0u);

  loop.RemoveAllOf(plugin);
  EXPECT_FALSE(loop.KillTimer(later));
  EXPECT_TRUE(Released(token));
  EXPECT_TRUE(IsWindow(managers.hwnd()));
}

TEST_F(OwnerTest, ARemovedOwnerRegistersNothingMore) {
  const RegistrationOwner plugin = MessageLoop::BeginOwner();
  OwnerScope scope(plugin, loop);
  RecordingWindow window;
  ASSERT_NE(window.Create("Plug", ""), 0u);
  uint32_t setInDestroy = 1;
  window.onMessage = [&](uint32_t m, WParam, LParam) -> LResult {
    if (m == WM_DESTROY) setInDestroy = loop.SetTimer(100, [](uint32_t) {});
    return 0;
  };
  loop.RemoveAllOf(plugin);
  EXPECT_EQ(setInDestroy, 0u);

  TestPipe pipe;
  RecordingWindow late;
  EXPECT_EQ(late.Create("Plug", ""), 0u);
  EXPECT_EQ(late.creates, 0);
  EXPECT_EQ(loop.SetTimer(100, [](uint32_t) {}), 0u);
  EXPECT_EQ(loop.WatchFd(pipe.readEnd(), FD_READ, [](int, uint32_t) {}), 0u);
  {
    OwnerScope nobody(0, loop);
    RecordingWindow managers;
    ASSERT_NE(managers.Create("Manager", ""), 0u);
    EXPECT_EQ(loop.SetTimer(managers.hwnd(), 1, 100), 1u);
    EXPECT_NE(loop.WatchFd(pipe.readEnd(), FD_READ, managers.hwnd(), WM_USER), 0u);
    {
      OwnerScope again(plugin, loop);
      EXPECT_EQ(loop.SetTimer(managers.hwnd(), 2, 100), 0u);
    }
    EXPECT_EQ(loop.CurrentOwner(), 0u);
  }
  EXPECT_EQ(loop.CurrentOwner(), plugin);
}

// A callback whose destruction calls back into the loop (a plug-in object
// held by the closure, stopping its other timers and watches as it goes).
TEST_F(OwnerTest, ACallbackMayUseTheLoopWhileItIsDestroyed) {
  struct Stopper {
    std::function<void()> onDestroy;
    ~Stopper() {
      if (onDestroy) onDestroy();
    }
  };
  TestPipe pipe;
  int ticks = 0;
  auto stopper = std::make_shared<Stopper>();
  const uint32_t first = loop.SetTimer(100, [stopper](uint32_t) {});
  std::vector<uint32_t> others;
  for (int i = 0; i < 4; ++i) others.push_back(loop.SetTimer(100, [&](uint32_t) { ++ticks; }));
  const uint32_t watch = loop.WatchFd(pipe.readEnd(), FD_READ, [](int, uint32_t) {});
  std::vector<uint32_t> added;
  stopper->onDestroy = [&] {
    loop.KillTimer(others[1]);
    loop.KillTimer(others[3]);
    loop.UnwatchFd(watch);
    for (int i = 0; i < 20; ++i) added.push_back(loop.SetTimer(100, [&](uint32_t) { ++ticks; }));
  };
  stopper.reset();
  EXPECT_TRUE(loop.KillTimer(first));
  EXPECT_FALSE(loop.UnwatchFd(watch));
  clock.now += 100;
  loop.Pump(100);
  EXPECT_EQ(ticks, 22);
  EXPECT_TRUE(loop.KillTimer(others[0]));
  EXPECT_TRUE(loop.KillTimer(others[2]));
  for (uint32_t id : added) EXPECT_TRUE(loop.KillTimer(id));

  // The same through a removal.
  const RegistrationOwner plugin = MessageLoop::BeginOwner();
  std::vector<uint32_t> spared;
  for (int i = 0; i < 3; ++i) spared.push_back(loop.SetTimer(100, [&](uint32_t) { ++ticks; }));
  stopper = std::make_shared<Stopper>();
  stopper->onDestroy = [&] { loop.KillTimer(spared[1]); };
  {
    OwnerScope scope(plugin, loop);
    loop.SetTimer(100, [stopper](uint32_t) {});
    loop.WatchFd(pipe.readEnd(), FD_READ, [stopper](int, uint32_t) {});
  }
  stopper.reset();
  loop.RemoveAllOf(plugin);
  ticks = 0;
  clock.now += 100;
  loop.Pump(100);
  EXPECT_EQ(ticks, 2);

  // A watch's, dropping another watch.
  TestPipe one, second, third;
  int reads = 0;
  stopper = std::make_shared<Stopper>();
  const uint32_t dropped = loop.WatchFd(one.readEnd(), FD_READ, [stopper](int, uint32_t) {});
  const uint32_t gone = loop.WatchFd(second.readEnd(), FD_READ, [&](int, uint32_t) {
    ++reads;
    second.Read();
  });
  const uint32_t kept = loop.WatchFd(third.readEnd(), FD_READ, [&](int, uint32_t) {
    ++reads;
    third.Read();
  });
  stopper->onDestroy = [&] { loop.UnwatchFd(gone); };
  stopper.reset();
  EXPECT_TRUE(loop.UnwatchFd(dropped));
  second.Write();
  third.Write();
  loop.Pump(100);
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(loop.UnwatchFd(gone));
  EXPECT_TRUE(loop.UnwatchFd(kept));
}

TEST(OwnerTokens, AreNeverZeroNorHandedOutTwiceAcrossThreads) {
  std::vector<RegistrationOwner> a, b;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) b.push_back(MessageLoop::BeginOwner());
  });
  for (int i = 0; i < 1000; ++i) a.push_back(MessageLoop::BeginOwner());
  other.join();
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
  EXPECT_NE(a.front(), 0u);
}

}  // namespace
