// The loop's queue of waiting messages. It is the one part of a loop that
// other threads touch (Post, Quit), so it holds the lock and the descriptor
// that wakes the loop's thread out of poll().
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/msgloop/message_loop.h"

namespace platform::detail {

// Where a waiting message came from, so that taking it can re-arm its source.
enum class Origin : uint8_t { kPosted, kTimer, kWatch };

struct QueuedMessage {
  Message msg;
  Origin origin = Origin::kPosted;
  uint32_t watchId = 0;  // for Origin::kWatch
};

class MessageQueue {
 public:
  // owner: the loop's thread; a push from any other thread wakes it.
  explicit MessageQueue(std::thread::id owner);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  void Push(const QueuedMessage& item);
  void PushFront(const QueuedMessage& item);
  bool Pop(QueuedMessage& out);
  bool Front(QueuedMessage& out) const;
  void RemoveIf(const std::function<bool(const QueuedMessage&)>& match);
  size_t Size() const;
  bool HasQuit() const;

  // Readable while a wake-up is pending; poll() it, then Drain().
  int wakeFd() const { return wakeFd_; }
  void Drain();

 private:
  mutable std::mutex mutex_;
  std::deque<QueuedMessage> items_;
  std::thread::id owner_;
  int wakeFd_ = -1;
};

}  // namespace platform::detail
