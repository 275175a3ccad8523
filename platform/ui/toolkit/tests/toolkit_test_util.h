// Helpers for the toolkit tests: a loop on a clock the test moves, a way to
// let that clock run while a modal dialog waits, a front-end that records
// but never answers, and a private home for the settings.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/tests/loop_test_util.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/main_window.h"
#include "tests/support/temp_home.h"

namespace toolkit_test {

using msgloop_test::ManualClock;

// Moves the clock on while the loop runs: each time its message is
// dispatched with nothing else waiting it adds one step and runs the
// actions whose time (counted from Start) has come; it always posts its
// message again, so a modal run never waits in real time. Past the limit it ends every open dialog
// with kGaveUp, so that a dialog that never ends fails its test instead of hanging it.
class VirtualTime : public platform::Window {
 public:
  static constexpr int kGaveUp = -99;

  explicit VirtualTime(ManualClock& clock, uint64_t stepMs = 10) : clock_(clock), step_(stepMs) {}
  ~VirtualTime() override { Destroy(); }

  void At(uint64_t ms, std::function<void()> action) { actions_.emplace(ms, std::move(action)); }
  void Start(uint64_t limitMs = 2 * 3600 * 1000) {
    origin_ = clock_.now;
    limit_ = limitMs;
    Create("VirtualTime", "");
    platform::PostMessage(hwnd(), kStep);
  }
  uint64_t elapsed() const { return clock_.now - origin_; }
  // Whether a run that returned now ended at ms: the pump that handled its
  // end may have moved the clock on by one step more.
  bool EndedAt(uint64_t ms) const { return elapsed() >= ms && elapsed() <= ms + step_; }

 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam w, platform::LParam l) override {
    if (message != kStep) return Window::WindowProc(message, w, l);
    platform::PostMessage(hwnd(), kStep);  // first: an action may run a nested modal loop
    // Time stands while anything else waits (a peek queues the timers that
    // are due), so that every tick is handled at the time it was due.
    platform::MessageLoop& loop = platform::MessageLoop::Current();
    platform::Message front;
    loop.Peek(front, false);
    if (loop.QueuedCount() > 1) return 0;
    clock_.now += step_;
    while (!actions_.empty() && actions_.begin()->first <= elapsed()) {
      std::function<void()> action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
    }
    if (elapsed() > limit_ && !gaveUp_) {
      gaveUp_ = true;
      ADD_FAILURE() << "the dialogs did not end within " << limit_ << " ms";
      const std::vector<platform::ui::Dialog*> open = platform::ui::OpenDialogs();
      for (platform::ui::Dialog* d : open) d->EndDialog(kGaveUp);
    }
    return 0;
  }

 private:
  static constexpr uint32_t kStep = platform::WM_USER + 7;
  ManualClock& clock_;
  uint64_t step_;
  uint64_t origin_ = 0;
  uint64_t limit_ = 0;
  bool gaveUp_ = false;
  std::multimap<uint64_t, std::function<void()>> actions_;
};

// Records like the headless front-end but answers nothing: nobody is at
// the PC.
class NobodyThere : public platform::ui::HeadlessFrontEnd {
 public:
  NobodyThere() { SetEcho(false); }
  void AnswerWanted(platform::ui::Dialog&) override {}
};

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::SetFrontEnd(nullptr);
    headless().Clear();
    headless().SetEcho(false);
    platform::ui::EmptyClipboard();
    platform::ui::SetMainWindow(0);
  }
  void TearDown() override {
    platform::ui::SetFrontEnd(nullptr);
    headless().Clear();
    platform::ui::EmptyClipboard();
    platform::ui::SetMainWindow(0);
  }

  static platform::ui::HeadlessFrontEnd& headless() { return platform::ui::Headless(); }

  testsupport::TempHome home;
  ManualClock clock;
  platform::MessageLoop loop{&clock};
};

}  // namespace toolkit_test
