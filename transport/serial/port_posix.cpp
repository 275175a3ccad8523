/*
 * Drives a terminal device as a raw serial port. Open claims the device and stores its descriptor,
 * Configure then sets the line and records the speed, and Close gives the device up; with no
 * descriptor held, transfers are refused. The descriptor never blocks: Read and Write wait in
 * poll() and work out their deadlines from the byte count and the timings given at construction.
 * The recorded speed is also where NextSpeed starts its step.
 */
#include "transport/serial/port_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "transport/serial/port_names.h"
#include "transport/serial/port_speeds.h"

namespace {

// A rate without a row, such as 14400, returns false and leaves the output unset.
bool SpeedConstant(uint32_t speed, speed_t* out) {
  static const struct {
    uint32_t bps;
    speed_t constant;
  } kRates[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                {150, B150},       {200, B200},       {300, B300},       {600, B600},
                {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& rate : kRates) {
    if (rate.bps == speed) {
      *out = rate.constant;
      return true;
    }
  }
  return false;
}

}  // namespace

CPortBase::~CPortBase() = default;

// The path is resolved once, here, from the full name, so a later change to the port map does not
// reach this object. The stored name is cut to 31 characters.
CPortPosix::CPortPosix(const std::string& portName, const serial::SerialTimings& timings)
    : m_devicePath(serial::ResolvePortDevice(portName)), m_timings(timings) {
  std::snprintf(m_szPortName, sizeof m_szPortName, "%s", portName.c_str());
}

CPortPosix::~CPortPosix() {
  if (m_fd >= 0) Close();
}

// A steady clock keeps a change of the system time from stretching or cutting a deadline.
uint64_t CPortPosix::NowMs() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

int32_t CPortPosix::Open() {
  if (m_fd >= 0) Close();
  if (m_devicePath.empty()) return ENOENT;
  // O_NONBLOCK keeps the open from waiting for a carrier and lets the transfer loops keep their
  // own time; O_NOCTTY keeps the line from becoming the controlling terminal.
  int fd = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (!isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  // Not shared: the terminal's own exclusive mode stops other openers, the
  // lock stops the ones with the privilege to ignore it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved first because closing the descriptor may overwrite it.
    int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  ioctl(fd, TIOCEXCL);
  // Stored only after every check has passed, so a failed Open leaves the port closed.
  m_fd = fd;
  return 0;
}

void CPortPosix::SetModemLine(int bit, bool on) {
  // Pseudo terminals and some adapters have no modem lines: best effort.
  ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

int32_t CPortPosix::Close() {
  if (m_fd < 0) return PORT_NOT_OPEN;
  SetModemLine(TIOCM_DTR, false);
  tcflush(m_fd, TCIOFLUSH);
  // Exclusive mode belongs to the terminal and not to the descriptor, so it is lifted while the
  // descriptor is still valid.
  ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  m_fd = -1;
  return PORT_OK;
}

int32_t CPortPosix::Read(void* buffer, uint32_t count, uint32_t* got) {
  if (got) *got = 0;
  if (m_fd < 0) return PORT_NOT_OPEN;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t start = NowMs();
  // With the default timings, 7 bytes get 500 + 15000 * 7 / 1000 = 605 ms. The product is formed
  // in 64 bits because large counts would overflow 32.
  uint64_t totalDeadline = start + m_timings.readWriteConstantMs +
                           static_cast<uint64_t>(m_timings.perByteUs) * count / 1000;
  uint64_t lastByte = 0;
  uint32_t done = 0;
  while (done < count) {
    uint64_t now = NowMs();
    uint64_t deadline = totalDeadline;
    // The gap limit starts with the first byte. At the defaults it can cut in only on reads of
    // more than 100 bytes, whose total time exceeds 2000 ms.
    if (done > 0) deadline = std::min(deadline, lastByte + m_timings.readIntervalMs);
    if (now >= deadline) break;
    pollfd p{m_fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno != EINTR) return PORT_FAILURE;
    if (ready <= 0) continue;
    if (!(p.revents & POLLIN)) {
      // The far end is gone (a hung-up line): it reads as silence.
      uint64_t t = NowMs();
      // poll() returns at once on a hung-up line, so sleeping out the deadline keeps this loop
      // from spinning.
      if (deadline > t) std::this_thread::sleep_for(std::chrono::milliseconds(deadline - t));
      continue;
    }
    ssize_t n = ::read(m_fd, out + done, count - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      lastByte = NowMs();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      tcflush(m_fd, TCIFLUSH);
      return PORT_FAILURE;
    }
  }
  // Bytes that did arrive have left the input queue and are not put back; the caller sees a count
  // of 0.
  if (done < count) return PORT_SHORT_READ;
  if (got) *got = count;
  return PORT_OK;
}

int32_t CPortPosix::ReadByte(uint8_t* byte) {
  uint32_t got = 0;
  return Read(byte, 1, &got);
}

int CPortPosix::InputPending() {
  uint32_t count = 0;
  return InputCount(&count, nullptr) && count > 0;
}

int CPortPosix::InputCount(uint32_t* first, uint32_t* second) {
  if (m_fd < 0) return 0;
  int count = 0;
  if (ioctl(m_fd, FIONREAD, &count) != 0) return 0;
  if (first) *first = static_cast<uint32_t>(count);
  if (second) *second = static_cast<uint32_t>(count);
  return 1;
}

int32_t CPortPosix::Write(const void* buffer, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  if (m_fd < 0) return PORT_NOT_OPEN;
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint64_t deadline = NowMs() + m_timings.readWriteConstantMs +
                      static_cast<uint64_t>(m_timings.perByteUs) * count / 1000;
  uint32_t done = 0;
  while (done < count) {
    uint64_t now = NowMs();
    if (now >= deadline) break;
    pollfd p{m_fd, POLLOUT, 0};
    int ready = poll(&p, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno != EINTR) return PORT_FAILURE;
    if (ready <= 0) continue;
    ssize_t n = ::write(m_fd, in + done, count - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      tcflush(m_fd, TCOFLUSH);
      if (written) *written = done;
      return PORT_FAILURE;
    }
  }
  if (written) *written = done;
  // Unlike Read, a partial transfer reports its true count. PORT_OK means the driver took the
  // bytes, not that they have left the line.
  return done == count ? PORT_OK : PORT_TIMEOUT;
}

int32_t CPortPosix::Purge(int32_t which) {
  if (m_fd < 0) return PORT_NOT_OPEN;
  tcflush(m_fd, which == PURGE_TRANSMIT ? TCOFLUSH : which == PURGE_RECEIVE ? TCIFLUSH : TCIOFLUSH);
  return PORT_OK;
}

int CPortPosix::WaitInputEmpty(uint32_t milliseconds) {
  // The queue is checked at least once, even for 0 ms. For 100 ms there are up to five checks,
  // each followed by a 25 ms sleep when input remains or cannot be counted.
  for (uint32_t i = 0; i <= milliseconds / 25; ++i) {
    uint32_t count = 0;
    if (InputCount(&count, nullptr) && count == 0) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return 0;
}

int32_t CPortPosix::NoOp() {
  return 0;
}

int CPortPosix::IsOpen() {
  return m_fd >= 0;
}

int32_t CPortPosix::Configure(uint32_t speed, uint8_t byteSize, int32_t stopBits, int32_t parity,
                              int flowControl) {
  if (m_fd < 0) return PORT_FAILURE;
  speed_t rate;
  // Speed 0 hangs the line up; never hand it to the driver.
  if (speed == 0 || !SpeedConstant(speed, &rate)) return PORT_FAILURE;
  termios t{};
  tcgetattr(m_fd, &t);
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  // CLOCAL makes the driver ignore the carrier signal, so the port works before a modem has
  // connected; CREAD enables the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  switch (byteSize) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  // termios has no setting for one and a half stop bits, so that choice gets two.
  if (stopBits != ONE_STOP_BIT) t.c_cflag |= CSTOPB;
  if (parity == ODD_PARITY) t.c_cflag |= PARENB | PARODD;
  if (parity == EVEN_PARITY) t.c_cflag |= PARENB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (flowControl) t.c_cflag |= CRTSCTS;
  // With both at 0 a read returns at once with whatever is there; the waiting is left to poll().
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, rate);
  cfsetospeed(&t, rate);
  // tcsetattr succeeds when any part of the change took: read the speed back.
  termios set{};
  if (tcsetattr(m_fd, TCSANOW, &t) != 0 || tcgetattr(m_fd, &set) != 0 || cfgetospeed(&set) != rate)
    return PORT_FAILURE;
  SetModemLine(TIOCM_DTR, true);
  // With hardware flow control the driver runs RTS itself, so it is raised by hand only without
  // it.
  if (!flowControl) SetModemLine(TIOCM_RTS, true);
  // Recorded only after the device has confirmed the rate, so a refused speed never becomes the
  // base for NextSpeed.
  m_ulCurrentSpeed = speed;
  return PORT_OK;
}

uint32_t CPortPosix::GetSpeed() {
  return m_ulCurrentSpeed;
}

uint32_t CPortPosix::GetMaxSpeed(uint32_t* osVersion) {
  if (m_fd < 0) return 0;
  if (osVersion) {
    utsname u{};
    unsigned major = 0, minor = 0;
    // A release starting with "5.15" gives (5 << 16) | 15 = 327695; if uname fails the result is
    // 0.
    if (uname(&u) == 0) std::sscanf(u.release, "%u.%u", &major, &minor);
    *osVersion = (major << 16) | minor;
  }
  // A terminal device reports no fastest speed of its own.
  return serial::MaxSpeedForFlag(serial::MaxSpeedFlag::kUserDefined);
}

uint32_t CPortPosix::NextSpeed(int down) {
  // Before the first successful Configure the current speed is 0, which is off the ladder, so the
  // answer is 9600.
  return serial::NextLadderSpeed(m_ulCurrentSpeed, down != 0);
}
