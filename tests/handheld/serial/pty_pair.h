// A pseudo terminal for a test: the desktop opens the slave by its path as
// its port; the simulated handheld or the fake modem takes the master.
#pragma once

#include <string>

namespace handheld {

class PtyPair {
 public:
  PtyPair();  // check ok(); the slave starts raw, 9600 bit/s
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  // The path to give the transport as its port name.
  const std::string& slavePath() const { return slavePath_; }
  // The line speed the desktop set, read back from the terminal (0 unknown).
  unsigned LineSpeed() const;
  // True when the desktop asked for hardware flow control.
  bool HardwareFlowControl() const;

 private:
  int master_ = -1;
  int slave_ = -1;  // held open so that the master never sees a hang-up
  std::string slavePath_;
};

// The bits per second of a terminal's output speed (0 when fd is no terminal).
unsigned TerminalSpeed(int fd);

}  // namespace handheld
