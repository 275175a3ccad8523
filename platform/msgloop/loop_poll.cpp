/*
 * Sends each poll through an atomic function pointer, falling back to the system's poll() while it
 * is null, so a swap needs no lock.
 */
#include "platform/msgloop/loop_poll.h"

#include <atomic>

namespace platform::detail {

namespace {

std::atomic<PollFunction> gPoll{nullptr};

}  // namespace

int LoopPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  const PollFunction fn = gPoll.load(std::memory_order_relaxed);
  return fn ? fn(fds, count, timeoutMs) : poll(fds, count, timeoutMs);
}

PollFunction SetLoopPollForTest(PollFunction fn) {
  return gPoll.exchange(fn);
}

}  // namespace platform::detail
