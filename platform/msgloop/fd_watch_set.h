// The descriptor watches of one loop, at most one per descriptor, and the
// translation between their readiness bits and poll() events. Loop thread only.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/msgloop/message_loop.h"

namespace platform::detail {

struct FdWatch {
  uint32_t id = 0;
  int fd = -1;
  uint32_t bits = 0;
  Hwnd hwnd = 0;  // 0 for a callback watch
  uint32_t message = WM_NULL;
  FdCallback callback;
  bool armed = true;     // false while its message waits or is being dispatched
  bool invalid = false;  // poll() said the descriptor is not open: dropped after its message
};

short PollEventsFor(uint32_t bits);
uint32_t ReadyBitsOf(short revents);

class FdWatchSet {
 public:
  // Adds a watch and returns its id; the id of the watch it replaced (same fd)
  // goes to *replaced (0 when none).
  uint32_t Add(FdWatch watch, uint32_t* replaced);
  bool Remove(uint32_t id);
  // Removes the watches that match and returns their ids.
  std::vector<uint32_t> RemoveFd(int fd);
  std::vector<uint32_t> RemoveAllOf(Hwnd hwnd);
  FdWatch* Find(uint32_t id);
  // The watch whose message this is, while that message is out (not armed).
  FdWatch* FindDelivered(const Message& msg);

  bool AnyArmed() const;
  // Appends the armed watches to a poll set; ids[i] names fds[first + i].
  void AppendArmed(std::vector<pollfd>& fds, std::vector<uint32_t>& ids) const;

 private:
  std::vector<FdWatch> watches_;
  uint32_t lastId_ = 0;
};

}  // namespace platform::detail
