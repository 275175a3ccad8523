// The message loop that stands in for the window system: windows are objects
// with a procedure, messages are posted (queued) or sent (called at once),
// timers post WM_TIMER, and file descriptors are watched with poll(). One loop
// per thread; only Post() and Quit() may be called from another thread. It can
// be driven by another event loop (PrepareWait, DispatchReady), and whoever
// registers windows, timers and watches can remove all of them at once
// (RegistrationOwner, OwnerScope, RemoveAllOf).
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using Hwnd = uint32_t;  // 0 = no window
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Message numbers the loop itself produces or understands.
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_TIMER = 0x0113,
  WM_FD_READY = 0x03FF,  // a callback watch's readiness (hwnd 0); Dispatch runs the callback
  WM_USER = 0x0400,
};

// Readiness bits reported to a file-descriptor watch (lParam of its message).
enum : uint32_t {
  FD_READ = 0x01,
  FD_WRITE = 0x02,
  FD_EXCEPT = 0x04,  // error or hang-up
};

struct Message {
  Hwnd hwnd = 0;
  uint32_t message = WM_NULL;
  WParam wParam = 0;
  LParam lParam = 0;
};

// Milliseconds from an arbitrary start; tests inject their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() = 0;
};
Clock& SteadyClock();

// A token for whoever registers windows, timers and watches, so that all of
// them can be removed at once (a plug-in being unloaded). 0 = nobody.
using RegistrationOwner = uint32_t;

// A window: derive and override WindowProc. The loop addresses windows by
// handle, so a message for a destroyed window is dropped, never dispatched.
class Window {
 public:
  Window();
  // Destroys the window if still alive. By then the derived procedure is gone:
  // a class that handles WM_DESTROY calls Destroy() in its own destructor.
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Registers the window with the current thread's loop; sends WM_CREATE.
  // Returns the new handle (never one used before), or 0 when the window is
  // already alive, its WM_CREATE answered -1 or its owner was removed.
  Hwnd Create(const std::string& className, const std::string& title);
  // Sends WM_DESTROY, kills its timers and watches, drops its queued messages.
  // Safe inside its own procedure. From another thread, or after its loop's
  // thread has ended, it only unregisters the window (no WM_DESTROY).
  void Destroy();

  Hwnd hwnd() const { return hwnd_; }
  const std::string& className() const { return className_; }
  const std::string& title() const { return title_; }

 protected:
  // The default procedure: WM_CLOSE destroys the window, anything else answers 0.
  virtual LResult WindowProc(uint32_t message, WParam wParam, LParam lParam);

 private:
  friend class MessageLoop;
  Hwnd hwnd_ = 0;
  std::string className_;
  std::string title_;
};

using TimerProc = std::function<void(uint32_t timerId)>;
using FdCallback = std::function<void(int fd, uint32_t readyBits)>;

class MessageLoop {
 public:
  // The calling thread's loop, made on first use.
  static MessageLoop& Current();
  static constexpr uint32_t kMinTimerPeriodMs = 10;
  // How long, by the loop's clock, a pump may leave quiet watches unpolled
  // (see Peek).
  static constexpr uint32_t kFdPollIntervalMs = 10;

  // A loop made explicitly (tests) is the current loop of its thread until it
  // is destroyed, on that thread, in reverse order of making.
  explicit MessageLoop(Clock* clock = nullptr);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  void SetClock(Clock* clock);  // null = the steady clock; running timers keep their time left
  Clock& clock();

  // Queue a message (thread-safe). False when hwnd is not a live window of
  // this loop. hwnd 0 posts a thread message: Peek hands it to its caller,
  // Dispatch ignores it.
  bool Post(Hwnd hwnd, uint32_t message, WParam wParam = 0, LParam lParam = 0);
  // Call the window's procedure now; 0 when the window does not exist on this loop.
  LResult Send(Hwnd hwnd, uint32_t message, WParam wParam = 0, LParam lParam = 0);
  // Post WM_QUIT (thread-safe).
  void Quit(int exitCode);

  // Window timer: WM_TIMER with wParam = id to hwnd every period. Setting an
  // existing (hwnd, id) again restarts it. Returns id, or 0 on failure (no
  // such window, id 0, a removed owner). As with the window system, a timer
  // has at most one WM_TIMER waiting, its next tick is due one period after
  // the last one was dispatched, and periods below kMinTimerPeriodMs are
  // raised to it.
  uint32_t SetTimer(Hwnd hwnd, uint32_t id, uint32_t periodMs);
  bool KillTimer(Hwnd hwnd, uint32_t id);
  // Window-less timer: the callback runs when its WM_TIMER (hwnd 0, wParam =
  // id) is dispatched. Ids are 1 to 0xFFFF, not reused while the timer runs.
  uint32_t SetTimer(uint32_t periodMs, TimerProc proc);
  bool KillTimer(uint32_t timerId);

  // Watch a descriptor: when poll() finds it ready for one of the bits, the
  // message (wParam = fd, lParam = ready bits) is posted to hwnd once; the
  // watch is re-armed when that message has been dispatched. Returns a watch
  // id (never 0), or 0 for a bad fd, no bits, no such window or a removed
  // owner. A second watch of the same fd replaces the first. A callback
  // watch's message is WM_FD_READY to hwnd 0. A descriptor that poll()
  // reports invalid is reported once (FD_EXCEPT) and its watch then dropped.
  uint32_t WatchFd(int fd, uint32_t bits, Hwnd hwnd, uint32_t message);
  uint32_t WatchFd(int fd, uint32_t bits, FdCallback callback);
  bool UnwatchFd(uint32_t watchId);
  void UnwatchFdsOf(int fd);

  // Take the next waiting message (fds polled without waiting, due timers
  // turned into WM_TIMER). False when none is waiting. So that a pump with
  // nothing waiting costs no system call, the watches are polled only when
  // one was added or re-armed since the last poll, or kFdPollIntervalMs of
  // the loop's clock have passed since then: readiness that arises meanwhile
  // is seen by the first pump after that (a test clock that stands still
  // leaves it to the waits), and at once by RunOnce, Run, WaitFd and
  // DispatchReady. The clock is read once, and only while timers or watches
  // exist, so a due timer is still taken by the next pump.
  bool Peek(Message& out, bool remove = true);
  // Hand a message to its window, timer callback or fd callback.
  LResult Dispatch(const Message& msg);

  // Dispatch at most maxMessages waiting messages; stops early when none is
  // left. A WM_QUIT is put back and stops the pump. Returns the count.
  int Pump(int maxMessages);
  // Wait (poll) until something is waiting or timeoutMs passes (-1 =
  // forever), then dispatch what is waiting. False when WM_QUIT arrived.
  bool RunOnce(int timeoutMs);
  // Dispatch until WM_QUIT; returns its exit code.
  int Run();
  // Block in poll() until fd is ready for bits or timeoutMs passes, while
  // keeping watched fds and timers noted (nothing is dispatched). Returns the
  // ready bits, 0 on time-out, -1 on a poll error.
  int WaitFd(int fd, uint32_t bits, int timeoutMs);

  // Driven by another event loop: before it blocks, the other loop asks
  // PrepareWait what to wait on; after its poll() it hands what poll() found
  // to DispatchReady. The set is good until the next dispatch, so it is asked
  // for again before every wait. Post and Quit from other threads make the
  // wake-up descriptor readable. A toolkit that watches descriptors one by
  // one (socket notifiers, a timer) hands each result over as it comes.
  // The other way round, this loop driving a toolkit's: callback watches on
  // the toolkit's descriptors, whose callback runs its dispatch, and a
  // window-less timer for its next deadline.
  struct WaitSet {
    std::vector<pollfd> fds;  // the wake-up descriptor first, then the armed watches
    int timeoutMs = -1;       // to the next timer; 0 when messages wait; -1 = none
  };
  void PrepareWait(WaitSet& set);
  // Takes the results (descriptors of the set; any other, or one no longer
  // watched, is ignored), turns due timers and ready watches into messages
  // and dispatches what is waiting then, without blocking. False when a
  // WM_QUIT waits: the driving loop ends, or takes it with Peek.
  bool DispatchReady(const pollfd* results, size_t count);

  // The blocking waits of RunOnce, Run and WaitFd go through fn instead of
  // poll(), same arguments and result: a toolkit whose own dispatcher must
  // keep running while this loop waits (nested modal runs) waits there.
  // Waits that do not block still call poll(). Null puts poll() back.
  using WaitFunction = std::function<int(pollfd* fds, nfds_t count, int timeoutMs)>;
  void SetWaitFunction(WaitFunction fn);

  // A new owner token, never 0 and never handed out twice in the process.
  static RegistrationOwner BeginOwner();
  // Who registers now: the innermost OwnerScope, or, while the loop runs a
  // window procedure or callback, the owner of that window or callback.
  RegistrationOwner CurrentOwner() const;
  // Destroys the owner's windows, kills its timers, drops its watches and
  // their waiting messages, and destroys its callbacks (one running now goes
  // when it returns). The owner is ended: registrations under it are refused
  // from then on. Owner 0 removes nothing.
  void RemoveAllOf(RegistrationOwner owner);

  // True when a WM_QUIT is waiting (SyncYieldCycles needs to see it).
  bool QuitPending() const;
  size_t QueuedCount() const;  // messages in the queue (tests)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend class Window;
  friend class OwnerScope;
};

// Windows created and timers and watches set on the loop's thread while it
// lives belong to owner (scopes nest).
class OwnerScope {
 public:
  explicit OwnerScope(RegistrationOwner owner, MessageLoop& loop = MessageLoop::Current());
  ~OwnerScope();
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  MessageLoop& loop_;
  RegistrationOwner previous_;
};

// Free-function forms for code written against a window system.
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam = 0, LParam lParam = 0);
LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam = 0, LParam lParam = 0);
bool IsWindow(Hwnd hwnd);
// The window with that class name (and title when not empty) on this thread's loop, or 0.
Hwnd FindWindow(const std::string& className, const std::string& title = "");

}  // namespace platform
