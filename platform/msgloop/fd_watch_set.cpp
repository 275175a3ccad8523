/*
 * Keeps a loop's descriptor watches in a plain vector and searches it by id, descriptor, window or
 * owner. Every removal goes through RemoveWhere, which reports the ids so that the caller can drop
 * their queued messages. A watch that is not armed stays in the set but is left out of the poll
 * set.
 */
#include "platform/msgloop/fd_watch_set.h"

#include <algorithm>
#include <utility>

namespace platform::detail {

short PollEventsFor(uint32_t bits) {
  short events = 0;
  if (bits & FD_READ) events |= POLLIN;
  if (bits & FD_WRITE) events |= POLLOUT;
  if (bits & FD_EXCEPT) events |= POLLPRI;
  return events;
}

uint32_t ReadyBitsOf(short revents) {
  uint32_t bits = 0;
  if (revents & POLLIN) bits |= FD_READ;
  if (revents & POLLOUT) bits |= FD_WRITE;
  // poll() reports errors, hang-ups and closed descriptors unasked, so FD_EXCEPT can appear for a
  // watch that wanted only FD_READ.
  if (revents & (POLLPRI | POLLERR | POLLHUP | POLLNVAL)) bits |= FD_EXCEPT;
  return bits;
}

template <typename Match>
std::vector<uint32_t> FdWatchSet::RemoveWhere(const Match& match) {
  std::vector<uint32_t> ids;
  std::vector<std::shared_ptr<const FdCallback>> released;
  for (FdWatch& w : watches_) {
    if (!match(w)) continue;
    ids.push_back(w.id);
    released.push_back(std::move(w.callback));
  }
  // The test runs a second time on watches whose callbacks were moved out above, so it must not
  // look at the callback.
  std::erase_if(watches_, match);
  return ids;
}

uint32_t FdWatchSet::Add(FdWatch watch, uint32_t* replaced) {
  // With at most one watch per descriptor, this holds one id or none.
  std::vector<uint32_t> old = RemoveFd(watch.fd);
  *replaced = old.empty() ? 0 : old.front();
  // 32-bit ids outlast any process; skip 0 should they ever wrap.
  if (++lastId_ == 0) ++lastId_;
  watch.id = lastId_;
  watch.armed = true;
  watch.invalid = false;
  watches_.push_back(std::move(watch));
  return lastId_;
}

bool FdWatchSet::Remove(uint32_t id) {
  return !RemoveWhere([&](const FdWatch& w) { return w.id == id; }).empty();
}

std::vector<uint32_t> FdWatchSet::RemoveFd(int fd) {
  return RemoveWhere([&](const FdWatch& w) { return w.fd == fd; });
}

std::vector<uint32_t> FdWatchSet::RemoveAllOf(Hwnd hwnd) {
  return RemoveWhere([&](const FdWatch& w) { return w.hwnd == hwnd; });
}

std::vector<uint32_t> FdWatchSet::RemoveAllOwnedBy(RegistrationOwner owner) {
  return RemoveWhere([&](const FdWatch& w) { return w.owner == owner; });
}

// The pointer leads into the vector: adding or removing a watch may make it dangle, so keep the id
// for later use.
FdWatch* FdWatchSet::Find(uint32_t id) {
  for (FdWatch& w : watches_) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

FdWatch* FdWatchSet::FindArmed(int fd) {
  for (FdWatch& w : watches_) {
    if (w.armed && w.fd == fd) return &w;
  }
  return nullptr;
}

FdWatch* FdWatchSet::FindDelivered(const Message& msg) {
  for (FdWatch& w : watches_) {
    if (!w.armed && w.hwnd == msg.hwnd && w.message == msg.message &&
        static_cast<WParam>(w.fd) == msg.wParam) {
      return &w;
    }
  }
  return nullptr;
}

bool FdWatchSet::AnyArmed() const {
  return std::any_of(watches_.begin(), watches_.end(), [](const FdWatch& w) { return w.armed; });
}

void FdWatchSet::AppendArmed(std::vector<pollfd>& fds, std::vector<uint32_t>* ids) const {
  for (const FdWatch& w : watches_) {
    if (!w.armed) continue;
    // Appended in step with ids, so the two stay aligned even when fds already holds other
    // entries.
    fds.push_back(pollfd{.fd = w.fd, .events = PollEventsFor(w.bits), .revents = 0});
    if (ids) ids->push_back(w.id);
  }
}

}  // namespace platform::detail
