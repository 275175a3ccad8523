// Helpers for the message loop tests: a clock the test moves by hand, a
// window that records what reaches its procedure, and a pipe.
#pragma once

#include <fcntl.h>
#include <unistd.h>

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

// A non-blocking pipe; the test writes to make the read end ready.
class TestPipe {
 public:
  TestPipe() {
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~TestPipe() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;

  int readEnd() const { return fds_[0]; }
  bool Write() { return write(fds_[1], "x", 1) == 1; }
  bool Read() {
    char c;
    return read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2];
};

}  // namespace msgloop_test
