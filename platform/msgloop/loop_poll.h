// The one poll() the loop makes, behind a seam so that tests can count how
// often a pump reaches the system.
#pragma once

#include <poll.h>

namespace platform::detail {

using PollFunction = int (*)(pollfd* fds, nfds_t count, int timeoutMs);

int LoopPoll(pollfd* fds, nfds_t count, int timeoutMs);

// Routes every loop's polls through fn (null = poll() itself); returns the
// function used until now. Tests only.
PollFunction SetLoopPollForTest(PollFunction fn);

}  // namespace platform::detail
