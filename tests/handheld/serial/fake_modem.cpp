/*
 * Plays the modem on one worker thread that polls the line and, during a call, the peer. Open must
 * come before Start, which does nothing without a line. Call only leaves the peer descriptor in an
 * atomic slot; the worker picks it up, announces the call and then passes bytes both ways.
 * Recorded commands are shared with the test under a mutex, and the mode flags are atomics.
 */
#include "tests/handheld/serial/fake_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace handheld {

namespace {
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
}  // namespace

FakeModem::FakeModem(FakeModemOptions options) : options_(options) {}

// The thread uses this object's members, and destroying a joinable std::thread terminates the
// program, so it is joined first.
FakeModem::~FakeModem() {
  Stop();
  Join();
}

void FakeModem::Open(int lineFd) {
  line_ = lineFd;
  fcntl(line_, F_SETFL, fcntl(line_, F_GETFL) | O_NONBLOCK);
}

void FakeModem::Start() {
  if (thread_.joinable() || line_ < 0) return;
  stop_ = false;
  lastLineByteMs_ = NowMs();
  thread_ = std::thread([this] { Run(); });
}

void FakeModem::Stop() {
  stop_ = true;
}

void FakeModem::Join() {
  if (thread_.joinable()) thread_.join();
}

void FakeModem::Call(int peerFd) {
  fcntl(peerFd, F_SETFL, fcntl(peerFd, F_GETFL) | O_NONBLOCK);
  pendingPeer_ = peerFd;
}

std::vector<std::string> FakeModem::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeModem::ClearCommands() {
  std::lock_guard lock(mutex_);
  commands_.clear();
}

bool FakeModem::WaitForCommands(size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return commands_.size() >= count; });
}

void FakeModem::Record(const std::string& command) {
  std::lock_guard lock(mutex_);
  commands_.push_back(command);
  changed_.notify_all();
}

void FakeModem::WriteAll(int fd, const uint8_t* data, size_t length) {
  size_t done = 0;
  while (done < length && !stop_) {
    ssize_t n = write(fd, data + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
}

void FakeModem::Answer(const std::string& text) {
  WriteAll(line_, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void FakeModem::OnLineBytes(const uint8_t* data, size_t length) {
  uint64_t now = NowMs();
  // With a guard of 1000 ms and the last byte at 5000, a read at 6000 comes after a pause and one
  // at 5999 does not. The escape must also be the whole read, otherwise the pluses go to the peer
  // as data.
  bool afterPause = now - lastLineByteMs_ >= options_.escapeGuardMs;
  lastLineByteMs_ = now;
  std::string text(reinterpret_cast<const char*>(data), length);
  if (dataMode_) {
    if (afterPause && text == "+++") {
      // The mode changes before the command is recorded, so a test woken by WaitForCommands does
      // not find the old mode. The peer is kept, as an escape is no hang-up.
      dataMode_ = false;
      Record(text);
      Answer("OK\r\n");
      return;
    }
    if (peer_ >= 0) WriteAll(peer_, data, length);
    return;
  }
  if (options_.echo) Answer(text);
  // pending_ survives between calls, so a command split over several reads is still put together.
  for (char c : text) {
    pending_.push_back(c);
    if (pending_ == "+++") {
      Record(pending_);
      pending_.clear();
      Answer("OK\r\n");
    } else if (c == '\r') {
      std::string command = pending_;
      pending_.clear();
      Record(command);
      if (command.rfind("ATH", 0) == 0 || command.rfind("ATZ", 0) == 0) {
        if (offHook_) ++hangups_;
        offHook_ = false;
        peer_ = -1;
      }
      Answer("OK\r\n");
    }
  }
}

void FakeModem::Run() {
  uint8_t buffer[4096];
  while (!stop_) {
    // The exchange empties the slot, so a call is answered once.
    int pending = pendingPeer_.exchange(-1);
    if (pending >= 0) {
      Answer("\r\nRING\r\n\r\nCONNECT 57600\r\n");
      peer_ = pending;
      offHook_ = true;
      dataMode_ = true;
    }
    pollfd p[2] = {{line_, POLLIN, 0}, {peer_.load(), POLLIN, 0}};
    int count = peer_ >= 0 ? 2 : 1;
    if (poll(p, static_cast<nfds_t>(count), 5) <= 0) continue;
    if (p[0].revents & POLLIN) {
      ssize_t n = read(line_, buffer, sizeof buffer);
      if (n > 0) OnLineBytes(buffer, static_cast<size_t>(n));
    }
    // p[1].fd is used because the line bytes just handled may have hung up and set peer_ to -1.
    if (count == 2 && (p[1].revents & POLLIN)) {
      ssize_t n = read(p[1].fd, buffer, sizeof buffer);
      // Only a call in data mode reaches the line.
      if (n > 0 && dataMode_) WriteAll(line_, buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace handheld
