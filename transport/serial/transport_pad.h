// The transport of the direct serial cradle and of modem lines: frames and
// fragments over a serial port, the connection exchange that fixes the link
// speed, the speed renegotiation and the modem commands.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transport/serial/port_base.h"
#include "transport/serial/serial_timings.h"
#include "transport/serial/thresholds.h"
#include "transport/transport_base.h"

enum FragmentType : uint8_t {
  FRAG_DATA = 1,
  FRAG_ACK = 2,
  FRAG_KEEPALIVE = 4,
  FRAG_ABORT = 8,
  FRAG_RENEGOTIATE = 0x10,
};

enum : uint8_t {
  FRAG_FLAG_FIRST = 0x80,
  FRAG_FLAG_LAST = 0x40,
  FRAG_FLAG_NO_MEMORY = 0x20,  // in an acknowledgement
};

enum ConnectKind : uint8_t { CONNECT_WAKEUP = 1, CONNECT_INIT = 2, CONNECT_ABORT = 3 };

// The handheld's wakeup and the desktop's init record (10 bytes on the wire).
struct ConnectRecord {
  uint8_t kind = 0;
  uint8_t flags = 0;  // 0x80: change the speed to the one given
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint32_t speed = 0;  // host order here, big-endian on the wire
};

class CTransportPAD : public CTransportBase {
 public:
  enum Kind : uint8_t { kDirect = 0, kModem = 1 };
  enum LinkState : uint16_t {
    kConnected = 0x8000,
    kListening = 0x4000,
    kExchange = 0x2000,
    kPending = 0x1000,
    kPolling = 0x0800,
  };
  static constexpr uint32_t kMaxFrameBody = 1028;
  static constexpr uint32_t kMaxFragmentData = 1024;
  static constexpr uint32_t kFrameOverhead = 12;  // header 10, CRC 2

  explicit CTransportPAD(Kind kind);
  ~CTransportPAD() override;

  // CTransportBase. Each operation opens with a KeepAliveHold (or stops the
  // keep-alive), so the timer thread's KeepAlive never meets one under way.
  void KeepAlive() override;
  int32_t Reset() override;
  int32_t StartListen() override;
  int32_t StopListen() override;
  int32_t PollConnection() override;
  int32_t EstablishConnection() override;
  int32_t ConnectToHost(int directCradle, HostInfoType* host) override;
  int32_t Disconnect() override;
  int32_t SendDataBlock(uint16_t transId, void* data, uint32_t length) override;
  int32_t RecvDataBlock(uint16_t* transId, void** data, uint32_t* length) override;
  int32_t SendCommand(void* request, uint32_t length, void** reply, uint32_t* replyLength) override;
  uint32_t MaxBlockSize() override;
  int IsSerialConnectionPending() override;

  // Frame layer.
  int32_t WriteFrame(uint8_t transId, const uint8_t* body, uint32_t bodyLength);
  int32_t ReadFrame(uint32_t scanLimitMs);
  int32_t SendControl(uint8_t type, uint8_t transId, uint8_t flags, uint16_t size);
  int32_t SendKeepAlive();
  // Fragment layer.
  int32_t SendFragment(uint8_t type, uint8_t flags, uint16_t size, const uint8_t* data,
                       uint32_t dataLength, uint8_t transId);
  int32_t SendBlock(const void* data, uint32_t length, uint8_t transId);
  int32_t ReceiveFragment(uint32_t* dataLength, uint8_t* transId);
  int32_t ReceiveBlock(void** data, uint32_t* length, uint8_t* transId);

  // Speed renegotiation.
  bool RenegotiationCondition();
  bool ErrorCheck();
  int32_t Renegotiate(uint8_t transId);
  int32_t CompleteExchange(uint32_t speed);
  void ReadThresholds();

  // Modem control.
  int32_t ModemCommand(const std::string& text);
  void ModemSettle(uint32_t ms);
  int32_t HangUpModem(bool modemReset);
  int32_t InitModem(bool modemReset);

  int32_t SetPortSpeed(uint32_t speed);

  // Test seams: the device behind a port name, the time constants, the clock.
  using PortFactory = std::function<std::unique_ptr<CPortBase>(const std::string& portName)>;
  void SetPortFactory(PortFactory factory);
  void SetTimings(const serial::SerialTimings& timings);
  void SetClock(serial::SerialClock* clock);  // null = the real clock

  // Read-only views for callers and tests.
  Kind kind() const { return m_bKind; }
  uint16_t linkState() const { return m_wLinkState.load(); }
  int busy() const { return m_nBusy.load(); }
  uint32_t speed() const { return m_ulSpeed; }
  const ConnectRecord& wakeup() const { return m_wakeup; }
  const serial::SerialThresholds& thresholds() const { return m_thresholds; }
  const std::string& modemInitString() const { return m_modemInitString; }
  uint64_t nextModemReinitMs() const { return m_nextReinitMs; }
  CPortBase* port() { return m_port.get(); }
  const std::string& portName() const { return m_portName; }
  int32_t retries() const { return m_nRetries; }
  uint32_t receiveWaitMs() const { return m_ulCurReceiveWaitMs; }
  const uint8_t* receivedFrame() const { return m_recvFrame.data(); }
  uint32_t receivedBodyLength() const { return m_ulRecvBodyLength; }
  const uint8_t* receivedFragment() const { return m_recvFragment.data(); }

 private:
  class BusyScope;
  friend class BusyScope;

  void SetState(uint16_t bits) { m_wLinkState.fetch_or(bits); }
  void ClearState(uint16_t bits) { m_wLinkState.fetch_and(static_cast<uint16_t>(~bits)); }
  bool HasState(uint16_t bits) const { return (m_wLinkState.load() & bits) != 0; }
  uint64_t Now();
  void Sleep(uint32_t ms);
  void Log(uint32_t mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int32_t ReceiveWakeup();
  int32_t SendConnectRecord(uint8_t flags, uint32_t speed);
  int32_t ExchangeConnectRecord(uint32_t speed);
  void ClearCounters();
  void RestoreWaits();
  void StartLinkKeepAlive();

  Kind m_bKind;
  std::string m_portErrorText;
  std::string m_speedLine;
  std::string m_modemInitString;
  uint64_t m_nextReinitMs = 0;
  uint32_t m_ulSpeed = 9600;
  bool m_bPortReady = false;
  std::atomic<uint16_t> m_wLinkState{0};
  std::atomic<int> m_nBusy{0};
  ConnectRecord m_wakeup;
  std::array<uint8_t, kMaxFrameBody + 24> m_sendFrame{};
  std::array<uint8_t, kMaxFrameBody + 24> m_recvFrame{};
  std::array<uint8_t, kMaxFragmentData + 14> m_sendFragment{};
  std::array<uint8_t, kMaxFragmentData + 14> m_recvFragment{};
  uint32_t m_ulRecvBodyLength = 0;
  uint32_t m_ulResendIntervalMs = 0;
  int32_t m_nRetries = 12;
  uint32_t m_ulBaseReceiveWaitMs = 0;
  uint32_t m_ulCurReceiveWaitMs = 0;
  serial::SerialThresholds m_thresholds;
  std::unique_ptr<CPortBase> m_port;

  std::string m_portName;
  PortFactory m_portFactory;
  serial::SerialTimings m_timings;
  serial::SerialClock* m_clock;
};
