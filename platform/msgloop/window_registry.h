// The process-wide table of live windows: handle -> window object, owning loop
// and that loop's queue. Handles come from one counter and are never reused,
// so a handle outlives its window only as a name for nothing. It is what lets
// another thread post to a window, and a window outlive its loop's thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/message_queue.h"

namespace platform::detail {

class WindowRegistry {
 public:
  static WindowRegistry& Get();

  // A new handle for window on owner's loop (which runs on the calling
  // thread), registered by registrant, or 0 when handles ran out.
  Hwnd Add(Window* window, MessageLoop* owner, MessageQueue* queue, RegistrationOwner registrant);
  void Remove(Hwnd hwnd);
  void RemoveAllOf(const MessageLoop* owner);
  // The live windows of owner's loop that registrant registered.
  std::vector<Hwnd> WindowsOf(const MessageLoop* owner, RegistrationOwner registrant) const;

  // The window object when hwnd is alive on owner's loop (any loop when owner
  // is null), else null; *registrant, when given, gets who registered it.
  Window* Find(Hwnd hwnd, const MessageLoop* owner, RegistrationOwner* registrant = nullptr) const;
  bool IsAlive(Hwnd hwnd) const;
  // Marks hwnd as being destroyed and returns its loop; null when it is not
  // alive or already being destroyed. *onLoopThread tells whether the calling
  // thread is that loop's.
  MessageLoop* BeginDestroy(Hwnd hwnd, bool* onLoopThread);
  // Queues msg for hwnd on its loop (only when that is owner, if owner is
  // given). The lock is held meanwhile, so the loop cannot go away under it.
  bool PostToWindow(Hwnd hwnd, const Message& msg, const MessageLoop* owner);
  // The first window of owner's loop with that class (and title, when not
  // empty), compared without regard to case as the window system does.
  Hwnd FindByName(const MessageLoop* owner, const std::string& className,
                  const std::string& title) const;

 private:
  struct Entry {
    Window* window;
    MessageLoop* owner;
    MessageQueue* queue;
    std::thread::id thread;
    RegistrationOwner registrant;
    bool destroying = false;
  };
  mutable std::mutex mutex_;
  std::map<Hwnd, Entry> entries_;
  Hwnd lastHwnd_ = 0;
};

}  // namespace platform::detail
