// The serial-port device the serial and modem transport reaches its line
// through. Results are device codes, not transport codes.
#pragma once

#include <cstdint>

enum PortResult : int32_t {
  PORT_OK = 0,
  PORT_TIMEOUT = 1,     // write timed out or wrote fewer bytes
  PORT_SHORT_READ = 2,  // fewer bytes came than asked for
  PORT_NOT_OPEN = 3,
  PORT_FAILURE = 4,
};

enum PortPurge : int32_t {
  PURGE_TRANSMIT = 0,
  PURGE_RECEIVE = 1,
  PURGE_BOTH = 2,
};

enum PortStopBits : int32_t { ONE_STOP_BIT = 0, ONE5_STOP_BITS = 1, TWO_STOP_BITS = 2 };
enum PortParity : int32_t { NO_PARITY = 0, ODD_PARITY = 1, EVEN_PARITY = 2 };

class CPortBase {
 public:
  virtual ~CPortBase();
  virtual int32_t Open() = 0;
  virtual int32_t Close() = 0;
  // PORT_OK with got = count; PORT_SHORT_READ (got 0) when fewer came.
  virtual int32_t Read(void* buffer, uint32_t count, uint32_t* got) = 0;
  virtual int32_t ReadByte(uint8_t* byte) = 0;
  virtual int InputPending() = 0;
  // Either out-parameter may be null; nonzero on success.
  virtual int InputCount(uint32_t* first, uint32_t* second) = 0;
  virtual int32_t Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
  virtual int32_t Purge(int32_t which) = 0;
  // 1 when the input queue became empty within the time, else 0.
  virtual int WaitInputEmpty(uint32_t milliseconds) = 0;
  virtual int32_t NoOp() = 0;
  virtual int IsOpen() = 0;
  virtual int32_t Configure(uint32_t speed, uint8_t byteSize, int32_t stopBits, int32_t parity,
                            int flowControl) = 0;
  virtual uint32_t GetSpeed() = 0;
  // 0 when the port's properties cannot be read.
  virtual uint32_t GetMaxSpeed(uint32_t* osVersion) = 0;
  virtual uint32_t NextSpeed(int down) = 0;
};
