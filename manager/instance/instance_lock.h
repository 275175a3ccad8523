// The per-user instance lock: a file locked for as long as the process (or
// this object) holds it. The system drops the lock when the process ends, in
// whatever way, so a crashed instance leaves no lock behind.
#pragma once

#include <string>

namespace instance {

class InstanceLock {
 public:
  enum class State {
    kTaken,          // this is the first instance
    kHeldElsewhere,  // another instance holds it
    kRefused,        // the lock file is not ours, or cannot be opened
  };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // path lies in a folder that PreparePrivateFolder accepted. On kRefused,
  // why says what is wrong.
  State Take(const std::string& path, std::string& why);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace instance
