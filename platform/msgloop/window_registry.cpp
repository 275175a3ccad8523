/*
 * Maps window handles to their window, loop and queue, with one mutex over the whole table so that
 * any thread may ask. An entry is made by Add, marked by BeginDestroy and erased by Remove; in
 * between it still counts as alive, so that WM_DESTROY can reach the window. The table owns none
 * of the objects it points to, so a loop that ends has to take its entries out with RemoveAllOf.
 */
#include "platform/msgloop/window_registry.h"

#include <strings.h>

#include <limits>

namespace platform::detail {

WindowRegistry& WindowRegistry::Get() {
  // Never destroyed: windows and thread loops may go away after static
  // destructors have run.
  static auto* registry = new WindowRegistry;
  return *registry;
}

Hwnd WindowRegistry::Add(Window* window, MessageLoop* owner, MessageQueue* queue,
                         RegistrationOwner registrant) {
  std::lock_guard lock(mutex_);
  // Stops at the largest handle, because wrapping would give out 0 and then handles already used.
  // The first handle is 1.
  if (lastHwnd_ == std::numeric_limits<Hwnd>::max()) return 0;
  Hwnd hwnd = ++lastHwnd_;
  // The thread recorded is the caller's, so Add must run on the loop's own thread; BeginDestroy
  // compares against it later.
  entries_.emplace(hwnd, Entry{.window = window,
                               .owner = owner,
                               .queue = queue,
                               .thread = std::this_thread::get_id(),
                               .registrant = registrant});
  return hwnd;
}

void WindowRegistry::Remove(Hwnd hwnd) {
  std::lock_guard lock(mutex_);
  entries_.erase(hwnd);
}

void WindowRegistry::RemoveAllOf(const MessageLoop* owner) {
  std::lock_guard lock(mutex_);
  // The window objects keep their stored handles, which simply stop being found.
  std::erase_if(entries_, [&](const auto& item) { return item.second.owner == owner; });
}

std::vector<Hwnd> WindowRegistry::WindowsOf(const MessageLoop* owner,
                                            RegistrationOwner registrant) const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can destroy these windows as it goes. That locks the mutex again, which
  // must not happen while it is held.
  std::vector<Hwnd> hwnds;
  for (const auto& [hwnd, entry] : entries_) {
    if (entry.owner == owner && entry.registrant == registrant) hwnds.push_back(hwnd);
  }
  return hwnds;
}

Window* WindowRegistry::Find(Hwnd hwnd, const MessageLoop* owner,
                             RegistrationOwner* registrant) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(hwnd);
  if (it == entries_.end() || (owner && it->second.owner != owner)) return nullptr;
  // Written only on success; a failed lookup leaves the caller's value as it was.
  if (registrant) *registrant = it->second.registrant;
  return it->second.window;
}

bool WindowRegistry::IsAlive(Hwnd hwnd) const {
  return Find(hwnd, nullptr) != nullptr;
}

MessageLoop* WindowRegistry::BeginDestroy(Hwnd hwnd, bool* onLoopThread) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(hwnd);
  // Test and mark happen under one lock, so of two threads destroying the same window just one
  // gets the loop. On null, onLoopThread is not written.
  if (it == entries_.end() || it->second.destroying) return nullptr;
  it->second.destroying = true;
  *onLoopThread = it->second.thread == std::this_thread::get_id();
  return it->second.owner;
}

bool WindowRegistry::PostToWindow(Hwnd hwnd, const Message& msg, const MessageLoop* owner) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(hwnd);
  if (it == entries_.end() || (owner && it->second.owner != owner)) return false;
  // Runs with the mutex held, so Push must not call back into the registry.
  it->second.queue->Push(QueuedMessage{.msg = msg});
  return true;
}

Hwnd WindowRegistry::FindByName(const MessageLoop* owner, const std::string& className,
                                const std::string& title) const {
  std::lock_guard lock(mutex_);
  // The map is ordered by handle, so of several matches the window created first wins.
  for (const auto& [hwnd, entry] : entries_) {
    // A window inside its WM_DESTROY can no longer be found by name, though IsAlive still says
    // yes.
    if (entry.owner != owner || entry.destroying) continue;
    if (strcasecmp(entry.window->className().c_str(), className.c_str()) != 0) continue;
    if (!title.empty() && strcasecmp(entry.window->title().c_str(), title.c_str()) != 0) continue;
    return hwnd;
  }
  return 0;
}

}  // namespace platform::detail
