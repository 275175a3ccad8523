// One event loop for Qt and the message loop. The message loop's blocking
// waits on the user-interface thread run Qt's dispatcher, watching the
// loop's descriptors with socket notifiers and its time-out with a timer, so
// that a nested modal run keeps the windows answering. While Qt runs a loop
// of its own (a popup menu), a LoopDriving scope lets Qt drive the message
// loop through PrepareWait and DispatchReady. Nothing polls.
#pragma once

#include <poll.h>

#include <memory>

#include "platform/msgloop/message_loop.h"

class QSocketNotifier;
class QTimer;

namespace platform::ui_qt {

class QtLoopWait {
 public:
  // Takes over loop's blocking waits until destroyed. A QCoreApplication
  // must exist.
  explicit QtLoopWait(MessageLoop& loop);
  ~QtLoopWait();
  QtLoopWait(const QtLoopWait&) = delete;
  QtLoopWait& operator=(const QtLoopWait&) = delete;

  // How often a wait ended to hand something back (tests count them).
  int wakeUps() const { return wakeUps_; }

 private:
  int Wait(pollfd* fds, nfds_t count, int timeoutMs);

  MessageLoop& loop_;
  bool waiting_ = false;
  int wakeUps_ = 0;
};

// While it lives, Qt's dispatcher serves the message loop: a notifier for
// each descriptor the loop waits on and one timer for its next deadline.
class LoopDriving {
 public:
  explicit LoopDriving(MessageLoop& loop);
  ~LoopDriving();
  LoopDriving(const LoopDriving&) = delete;
  LoopDriving& operator=(const LoopDriving&) = delete;

  int dispatches() const { return dispatches_; }

 private:
  struct Armed;
  void Arm();
  void Ready(int fd);

  MessageLoop& loop_;
  std::unique_ptr<Armed> armed_;
  int dispatches_ = 0;
};

}  // namespace platform::ui_qt
