// The descriptor watches of one loop, at most one per descriptor, and the
// translation between their readiness bits and poll() events. Loop thread only.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/msgloop/message_loop.h"

namespace platform::detail {

struct FdWatch {
  uint32_t id = 0;
  int fd = -1;
  uint32_t bits = 0;
  Hwnd hwnd = 0;  // 0 for a callback watch
  uint32_t message = WM_NULL;
  // Shared with a dispatch that runs it, so that the callback lives until it
  // returns even when it drops its own watch.
  std::shared_ptr<const FdCallback> callback;
  RegistrationOwner owner = 0;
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
  std::vector<uint32_t> RemoveAllOwnedBy(RegistrationOwner owner);
  FdWatch* Find(uint32_t id);
  FdWatch* FindArmed(int fd);
  // The watch whose message this is, while that message is out (not armed).
  FdWatch* FindDelivered(const Message& msg);

  bool AnyArmed() const;
  // Appends the armed watches to a poll set; ids[i] names fds[first + i].
  void AppendArmed(std::vector<pollfd>& fds, std::vector<uint32_t>* ids) const;

 private:
  // Removes the matching watches and returns their ids. Their callbacks are
  // destroyed last, when the set is whole again, since a callback's
  // destruction may call back into the loop.
  template <typename Match>
  std::vector<uint32_t> RemoveWhere(const Match& match);

  std::vector<FdWatch> watches_;
  uint32_t lastId_ = 0;
};

}  // namespace platform::detail
