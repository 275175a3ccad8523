/*
 * Reads a whole regular file into memory under the caller's size limit. Descriptor closes the file
 * on every way out and preserves errno, so the reason for a failure reaches the caller. Data is
 * gathered in a local string and moved to out only at the end.
 */
#include "platform/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      int saved = errno;
      close(fd_);
      errno = saved;
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return false;
  // The open descriptor is examined, not the path, so the file checked is the file read.
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    errno = EFBIG;
    return false;
  }
  // The size may change while it is read: read to the end, not to st_size.
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    // data never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 10 and 8 bytes
    // held, a chunk of 3 is refused.
    if (static_cast<size_t>(n) > maxBytes - data.size()) {
      errno = EFBIG;
      return false;
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  out = std::move(data);
  return true;
}

}  // namespace platform
