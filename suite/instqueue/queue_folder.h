// Where a user's files of one install kind wait, and the only way in: each
// folder below the core directory is opened without following a link, so a
// folder name from users.dat or a link put in a folder's place never leads
// the queue outside the user's folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace instqueue {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct QueueFolder {
  int32_t result = 0;  // INSTQUEUE_OK, or why there is no folder
  std::string path;    // set whenever the user and the kind were found
  Fd fd;               // open only with INSTQUEUE_OK
};

enum class Missing { kLeave, kMake };

// The folder of userName's files of the kind with kindCode. A folder that is
// not there gives INSTQUEUE_NOT_FOUND, unless missing says to make it.
QueueFolder OpenQueueFolder(const char* userName, int32_t kindCode, Missing missing);

// A name that a queued file may have (see instqueue.h).
bool IsQueueName(std::string_view name);

}  // namespace instqueue
