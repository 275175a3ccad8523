/*
 * Uses one signal set for the thread mask and for the signalfd. BlockStopSignals has to run before
 * a StopSignals is made: an unblocked signal takes its default action instead of waiting to be
 * read.
 */
#include "manager/app/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace app {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

bool BlockStopSignals() {
  const sigset_t set = StopSet();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

StopSignals::StopSignals(platform::MessageLoop& loop) : loop_(loop) {
  const sigset_t set = StopSet();
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  watch_ = loop_.WatchFd(fd_, platform::FD_READ, [this](int fd, uint32_t) {
    signalfd_siginfo info;
    // The non-blocking descriptor is read until empty, so SIGINT and SIGTERM pending together
    // cause one Quit.
    bool stop = false;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stop = true;
    if (stop) loop_.Quit(0);
  });
}

StopSignals::~StopSignals() {
  // Unwatched first, while the descriptor is still open.
  if (watch_ != 0) loop_.UnwatchFd(watch_);
  if (fd_ >= 0) close(fd_);
}

}  // namespace app
