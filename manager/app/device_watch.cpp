/*
 * Turns inotify events of one folder into WM_DEVICECHANGE messages for serial devices. Start opens
 * the descriptor and registers it with the message loop, which calls OnReadable when events wait;
 * that drains the queue and drops the names IsSerialDeviceName refuses. Stop undoes both steps and
 * serves restart, a failed Start and destruction alike.
 */
#include "manager/app/device_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/paths.h"
#include "platform/text/format.h"

namespace app {

bool IsSerialDeviceName(const std::string& name) {
  for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    const size_t n = std::strlen(prefix);
    // A bare prefix does not count, and the rest must be digits: ttyS0 passes, while ttySAC0
    // matches ttyS but fails on the A.
    if (name.size() <= n || name.compare(0, n, prefix) != 0) continue;
    return name.find_first_not_of("0123456789", n) == std::string::npos;
  }
  return false;
}

DeviceWatch::DeviceWatch(platform::MessageLoop& loop, platform::Hwnd target,
                         std::function<void(const std::string& path)> arrived)
    : loop_(loop), target_(target), arrived_(std::move(arrived)) {}

DeviceWatch::~DeviceWatch() {
  Stop();
}

bool DeviceWatch::Start(const std::string& folder, std::string& why) {
  Stop();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    why = platform::FormatPrintf("no inotify: %s", std::strerror(errno));
    return false;
  }
  if (inotify_add_watch(fd_, folder.c_str(),
                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    // The reason is taken before Stop, whose close may change errno.
    why = platform::FormatPrintf("cannot watch %s: %s", folder.c_str(), std::strerror(errno));
    Stop();
    return false;
  }
  folder_ = folder;
  watch_ = loop_.WatchFd(fd_, platform::FD_READ, [this](int, uint32_t) { OnReadable(); });
  return true;
}

void DeviceWatch::Stop() {
  // The loop must let go of the descriptor before it is closed, since its number can be reused at
  // once.
  if (watch_ != 0) loop_.UnwatchFd(watch_);
  watch_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void DeviceWatch::OnReadable() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor does not block, so an emptied queue ends the loop here with EAGAIN.
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || at > n) continue;
      // The kernel pads the name with null bytes up to len, so len is not its length.
      const std::string name(event->name, strnlen(event->name, event->len));
      if (!IsSerialDeviceName(name)) continue;
      const bool arrived = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      if (arrived && arrived_) arrived_(platform::JoinPath(folder_, name));
      platform::SendMessage(target_, WM_DEVICECHANGE,
                            arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
    }
  }
}

}  // namespace app
