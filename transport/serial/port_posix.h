// The serial-port device on a Linux terminal device: raw 8N1 through termios,
// the read and write time-outs done with poll().
#pragma once

#include <string>

#include "transport/serial/port_base.h"
#include "transport/serial/serial_timings.h"

class CPortPosix : public CPortBase {
 public:
  // portName is a "COMn" name or a device path (serial::ResolvePortDevice).
  explicit CPortPosix(const std::string& portName,
                      const serial::SerialTimings& timings = serial::SerialTimings());
  ~CPortPosix() override;

  int32_t Open() override;  // 0, or the errno of the failure
  int32_t Close() override;
  int32_t Read(void* buffer, uint32_t count, uint32_t* got) override;
  int32_t ReadByte(uint8_t* byte) override;
  int InputPending() override;
  int InputCount(uint32_t* first, uint32_t* second) override;
  int32_t Write(const void* buffer, uint32_t count, uint32_t* written) override;
  int32_t Purge(int32_t which) override;
  int WaitInputEmpty(uint32_t milliseconds) override;
  int32_t NoOp() override;
  int IsOpen() override;
  // Speeds without a termios rate, and speed 0, fail with PORT_FAILURE and
  // leave the line as it was; so does a speed the device refuses, which is
  // then not recorded as the current one.
  int32_t Configure(uint32_t speed, uint8_t byteSize, int32_t stopBits, int32_t parity,
                    int flowControl) override;
  uint32_t GetSpeed() override;
  uint32_t GetMaxSpeed(uint32_t* osVersion) override;
  uint32_t NextSpeed(int down) override;

  const char* portName() const { return m_szPortName; }
  const std::string& devicePath() const { return m_devicePath; }
  int fd() const { return m_fd; }

 private:
  uint64_t NowMs() const;
  void SetModemLine(int bit, bool on);

  uint32_t m_ulCurrentSpeed = 0;
  char m_szPortName[32] = {};
  uint32_t m_ulInQueue = 4096;
  uint32_t m_ulOutQueue = 4096;
  int m_fd = -1;
  std::string m_devicePath;
  serial::SerialTimings m_timings;
};
