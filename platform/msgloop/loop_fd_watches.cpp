// Descriptor watches of a loop and the poll() that serves them.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/msgloop/loop_impl.h"
#include "platform/msgloop/loop_poll.h"
#include "platform/msgloop/window_registry.h"

namespace platform {

namespace {

constexpr uint32_t kAllBits = FD_READ | FD_WRITE | FD_EXCEPT;
// poll() reports these without being asked, so they must pass any filter on requested events.
constexpr short kAlwaysReported = POLLERR | POLLHUP | POLLNVAL;

}  // namespace

uint32_t MessageLoop::WatchFd(int fd, uint32_t bits, Hwnd hwnd, uint32_t message) {
  // A window of 0 marks a callback watch, so it is refused here, as is a window the registry does
  // not find for this loop.
  if (hwnd == 0 || !detail::WindowRegistry::Get().Find(hwnd, this)) return 0;
  detail::FdWatch watch;
  watch.fd = fd;
  watch.bits = bits;
  watch.hwnd = hwnd;
  watch.message = message;
  return impl_->AddWatch(std::move(watch));
}

uint32_t MessageLoop::WatchFd(int fd, uint32_t bits, FdCallback callback) {
  if (!callback) return 0;
  detail::FdWatch watch;
  watch.fd = fd;
  watch.bits = bits;
  watch.message = WM_FD_READY;
  // The window stays 0, which tells this watch from one that reports to a window.
  watch.callback = std::make_shared<const FdCallback>(std::move(callback));
  return impl_->AddWatch(std::move(watch));
}

bool MessageLoop::UnwatchFd(uint32_t watchId) {
  if (!impl_->watches.Remove(watchId)) return false;
  // A message already queued would otherwise still arrive for a watch the caller has given up.
  impl_->DropWatchMessages({watchId});
  return true;
}

void MessageLoop::UnwatchFdsOf(int fd) {
  impl_->DropWatchMessages(impl_->watches.RemoveFd(fd));
}

uint32_t MessageLoop::Impl::AddWatch(detail::FdWatch watch) {
  // A watch with no known bit could ask poll() for nothing useful, and an ended owner may not
  // register again; 0 is free to mean failure because no watch gets that id.
  if (watch.fd < 0 || (watch.bits & kAllBits) == 0 || OwnerEnded()) return 0;
  watch.bits &= kAllBits;
  // While a callee runs under RunningAs, this is the callee's owner, so its watches can later be
  // removed together.
  watch.owner = currentOwner;
  uint32_t replaced = 0;
  const uint32_t id = watches.Add(std::move(watch), &replaced);
  if (replaced) DropWatchMessages({replaced});
  fdPollWanted = true;
  return id;
}

void MessageLoop::Impl::Rearm(uint32_t watchId) {
  detail::FdWatch* watch = watches.Find(watchId);
  // The handler may have removed its watch or replaced it. A replacement has a new id, so it is
  // not touched here.
  if (!watch || watch->armed) return;
  if (watch->invalid) {
    // A closed descriptor stays "ready" for ever; its number may be reused.
    watches.Remove(watchId);
    return;
  }
  watch->armed = true;
  // Its handler may have left it ready: the next pump looks again.
  fdPollWanted = true;
}

void MessageLoop::Impl::DropWatchMessages(const std::vector<uint32_t>& watchIds) {
  if (watchIds.empty()) return;
  // Matches by watch id, not descriptor, so that a newer watch on the same number keeps its
  // message.
  queue.RemoveIf([&](const detail::QueuedMessage& q) {
    return q.origin == detail::Origin::kWatch &&
           std::find(watchIds.begin(), watchIds.end(), q.watchId) != watchIds.end();
  });
}

int MessageLoop::Impl::PollWatches(int timeoutMs, bool withWake, pollfd* extra) {
  std::vector<pollfd> fds;
  std::vector<uint32_t> ids;
  if (withWake) fds.push_back(pollfd{.fd = queue.wakeFd(), .events = POLLIN, .revents = 0});
  if (extra) fds.push_back(pollfd{.fd = extra->fd, .events = extra->events, .revents = 0});
  // The optional entries come first: with both present the watches start at index 2, and ids[0]
  // belongs to fds[2].
  const size_t firstWatch = fds.size();
  watches.AppendArmed(fds, &ids);
  // An empty set with a timeout still goes on, since it then serves as a plain wait.
  if (fds.empty() && timeoutMs == 0) return 0;

  // The replacement wait is used only where the call may block; a quick look with timeout 0 goes
  // to LoopPoll.
  const int count = waitFunction && timeoutMs != 0
                        ? waitFunction(fds.data(), fds.size(), timeoutMs)
                        : detail::LoopPoll(fds.data(), fds.size(), timeoutMs);
  // Returns before any revents are read, as a failed poll leaves nothing in them to act on.
  if (count < 0) return errno == EINTR ? 0 : -1;
  NotePolled();
  size_t next = 0;
  // The index moves on only if the wake-up entry was added, so the next line finds the extra entry
  // in either case.
  if (withWake && fds[next++].revents) queue.Drain();
  if (extra) extra->revents = fds[next++].revents;
  for (size_t i = 0; i < ids.size(); ++i) {
    const short revents = fds[firstWatch + i].revents;
    detail::FdWatch* watch = revents ? watches.Find(ids[i]) : nullptr;
    if (watch) Deliver(*watch, revents);
  }
  return count;
}

void MessageLoop::Impl::TakeResult(const pollfd& result) {
  if (result.revents == 0) return;
  if (result.fd == queue.wakeFd()) {
    queue.Drain();
    return;
  }
  // The result may be of an older set: only what this watch asks for counts.
  detail::FdWatch* watch = watches.FindArmed(result.fd);
  if (!watch) return;
  // For a watch on FD_READ, POLLIN with POLLOUT shrinks to POLLIN, and POLLOUT alone to nothing,
  // so no message is queued.
  const short revents =
      static_cast<short>(result.revents & (detail::PollEventsFor(watch->bits) | kAlwaysReported));
  if (revents) Deliver(*watch, revents);
}

void MessageLoop::Impl::Deliver(detail::FdWatch& watch, short revents) {
  // poll() would report the descriptor again for as long as it stays ready. Disarming keeps it to
  // one message until Rearm, and makes TakeResult ignore a repeated result.
  watch.armed = false;
  watch.invalid = (revents & POLLNVAL) != 0;
  // For descriptor 7 with POLLIN and POLLHUP, wParam is 7 and lParam is FD_READ | FD_EXCEPT.
  const Message msg{.hwnd = watch.hwnd,
                    .message = watch.message,
                    .wParam = static_cast<WParam>(watch.fd),
                    .lParam = static_cast<LParam>(detail::ReadyBitsOf(revents))};
  queue.Push(
      detail::QueuedMessage{.msg = msg, .origin = detail::Origin::kWatch, .watchId = watch.id});
}

}  // namespace platform
