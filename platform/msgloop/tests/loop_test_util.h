// Helpers for the message loop tests: a clock the test moves by hand and a
// window that records what reaches its procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/msgloop/message_loop.h"

namespace msgloop_test {

class ManualClock : public platform::Clock {
 public:
  uint64_t NowMs() override { return now; }
  uint64_t now = 1000;
};

struct Seen {
  uint32_t message;
  platform::WParam wParam;
  platform::LParam lParam;
  bool operator==(const Seen&) const = default;
};

class RecordingWindow : public platform::Window {
 public:
  ~RecordingWindow() override {
    onMessage = nullptr;  // what it captured may be gone already
    Destroy();
  }

  // Messages other than WM_CREATE and WM_DESTROY, in order.
  std::vector<Seen> seen;
  int creates = 0;
  int destroys = 0;
  // Runs after recording; its result is the procedure's.
  std::function<platform::LResult(uint32_t, platform::WParam, platform::LParam)> onMessage;

 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override {
    if (message == platform::WM_CREATE) {
      ++creates;
    } else if (message == platform::WM_DESTROY) {
      ++destroys;
    } else {
      seen.push_back({message, wParam, lParam});
    }
    if (onMessage) return onMessage(message, wParam, lParam);
    return Window::WindowProc(message, wParam, lParam);
  }
};

}  // namespace msgloop_test
