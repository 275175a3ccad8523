#include "platform/msgloop/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform::detail {

MessageQueue::MessageQueue(std::thread::id owner) : owner_(owner) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

MessageQueue::~MessageQueue() {
  close(wakeFd_);
}

void MessageQueue::Push(const QueuedMessage& item) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(item);
  }
  // The loop's own thread is not inside poll() while it posts, and it looks
  // at the queue before it blocks.
  if (std::this_thread::get_id() != owner_) {
    uint64_t one = 1;
    ssize_t written = write(wakeFd_, &one, sizeof one);
    (void)written;  // EAGAIN: the counter is saturated, so a wake-up is pending anyway
  }
}

void MessageQueue::PushFront(const QueuedMessage& item) {
  std::lock_guard lock(mutex_);
  items_.push_front(item);
}

bool MessageQueue::Pop(QueuedMessage& out) {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return false;
  out = items_.front();
  items_.pop_front();
  return true;
}

bool MessageQueue::Front(QueuedMessage& out) const {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return false;
  out = items_.front();
  return true;
}

void MessageQueue::RemoveIf(const std::function<bool(const QueuedMessage&)>& match) {
  std::lock_guard lock(mutex_);
  items_.erase(std::remove_if(items_.begin(), items_.end(), match), items_.end());
}

size_t MessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

bool MessageQueue::HasQuit() const {
  std::lock_guard lock(mutex_);
  return std::any_of(items_.begin(), items_.end(),
                     [](const QueuedMessage& q) { return q.msg.message == WM_QUIT; });
}

void MessageQueue::Drain() {
  uint64_t count = 0;
  ssize_t got = read(wakeFd_, &count, sizeof count);
  (void)got;  // EAGAIN: nothing was pending
}

}  // namespace platform::detail
