/*
 * Opens a pseudo terminal in a known state and reads back what the program at the slave end has
 * set on it. Both descriptors belong to the object until its destructor closes them.
 */
#include "tests/handheld/serial/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace handheld {

// The B constants are codes that need not equal the rate, hence the table.
unsigned TerminalSpeed(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return 0;
  switch (cfgetospeed(&t)) {
    case B300:
      return 300;
    case B600:
      return 600;
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      return 0;
  }
}

PtyPair::PtyPair() {
  int master = -1, slave = -1;
  char name[128] = {};
  // On failure both members stay -1, which makes ok() false and leaves the destructor nothing to
  // close.
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  termios t{};
  tcgetattr(slave, &t);
  // Raw mode stops the terminal from echoing bytes or translating line ends, which would alter
  // binary data.
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  master_ = master;
  slave_ = slave;
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

unsigned PtyPair::LineSpeed() const {
  return TerminalSpeed(master_);
}

bool PtyPair::HardwareFlowControl() const {
  termios t{};
  return tcgetattr(master_, &t) == 0 && (t.c_cflag & CRTSCTS) != 0;
}

}  // namespace handheld
