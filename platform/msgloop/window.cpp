#include "platform/msgloop/loop_impl.h"
#include "platform/msgloop/message_loop.h"
#include "platform/msgloop/window_registry.h"

namespace platform {

Window::Window() = default;

Window::~Window() {
  Destroy();
}

Hwnd Window::Create(const std::string& className, const std::string& title) {
  detail::WindowRegistry& registry = detail::WindowRegistry::Get();
  if (hwnd_ != 0 && registry.IsAlive(hwnd_)) return 0;
  MessageLoop& loop = MessageLoop::Current();
  if (loop.impl_->OwnerEnded()) return 0;
  className_ = className;
  title_ = title;
  const Hwnd hwnd = registry.Add(this, &loop, &loop.impl_->queue, loop.impl_->currentOwner);
  hwnd_ = hwnd;
  if (hwnd == 0) return 0;
  if (loop.Send(hwnd, WM_CREATE) == -1) {
    Destroy();
    return 0;
  }
  return registry.IsAlive(hwnd) ? hwnd : 0;  // WM_CREATE may have destroyed it
}

void Window::Destroy() {
  if (hwnd_ == 0) return;
  detail::WindowRegistry& registry = detail::WindowRegistry::Get();
  const Hwnd hwnd = hwnd_;
  bool onLoopThread = false;
  MessageLoop* loop = registry.BeginDestroy(hwnd, &onLoopThread);
  if (!loop) {
    // Either its loop has ended (the handle names nothing any more), or this
    // is a Destroy from inside WM_DESTROY and the outer one finishes the job.
    if (!registry.IsAlive(hwnd)) hwnd_ = 0;
    return;
  }
  // From another thread the loop is not ours to touch: unregistering is
  // enough, and the loop drops what is left of the window when it meets it.
  if (onLoopThread) {
    loop->Send(hwnd, WM_DESTROY);
    loop->impl_->ForgetWindow(hwnd);
  }
  registry.Remove(hwnd);
  hwnd_ = 0;
}

LResult Window::WindowProc(uint32_t message, WParam, LParam) {
  if (message == WM_CLOSE) Destroy();
  return 0;
}

}  // namespace platform
