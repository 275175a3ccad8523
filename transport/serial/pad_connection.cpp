// The connection side of the serial and modem transport: the port, listening,
// the wakeup, the init record that fixes the speed, and the disconnection.
#include <cstring>
#include <new>

#include "lslang_ids.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "platform/text/format.h"
#include "shared/byte_order.h"
#include "transport/linkserv.h"
#include "transport/serial/busy_scope.h"
#include "transport/serial/port_posix.h"
#include "transport/serial/port_speeds.h"
#include "transport/serial/transport_pad.h"

namespace {

// A cradle port listens at this speed and Disconnect returns it there, so the next wakeup is read
// at the speed it was before.
constexpr uint32_t kListenSpeed = 9600;
// Kind, flags, major and minor version, two bytes that are sent as zero, then the speed in four
// big-endian bytes at offset 6.
constexpr uint32_t kConnectRecordSize = 10;
constexpr const char* kDefaultPort = "COM1";
constexpr const char* kDefaultModemInit = "ATS0=1M1L0";

std::string ManagerKey() {
  return std::string(platform::kSuiteKey) + "\\Tandry Manager";
}

// A missing setting reads as empty text, which Reset replaces with a default.
std::string SettingText(const char* name) {
  return platform::SettingsStore::ForCurrentUser().GetText(ManagerKey(), name, "");
}

uint32_t SettingNumber(const char* name) {
  return platform::SettingsStore::ForCurrentUser().GetNumber(ManagerKey(), name, 0);
}

// The speed line comes from the string table: put the number in place of its
// one "%u" rather than trust a translated text as a printf format.
std::string FillSpeedLine(const std::string& line, uint32_t speed) {
  std::string text = line;
  size_t at = text.find("%u");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(speed));
  return text;
}

}  // namespace

CTransportPAD::CTransportPAD(Kind kind)
    : CTransportBase(kind == kModem ? TRANS_ATTR_REMOTE : TRANS_ATTR_CRADLE),
      m_bKind(kind),
      m_clock(&serial::SerialClock::Real()) {
  // Must come before ReadThresholds, which divides the receive wait set here by the length of a
  // second.
  SetTimings(serial::SerialTimings());
  // The timings are read when Reset calls the factory, so a SetTimings made before then reaches
  // the new port.
  m_portFactory = [this](const std::string& name) -> std::unique_ptr<CPortBase> {
    return std::make_unique<CPortPosix>(name, m_timings);
  };
  ReadThresholds();
}

CTransportPAD::~CTransportPAD() {
  // No tick may reach the port or the buffers while they go.
  StopKeepAlive();
  m_port.reset();
}

// Gives null when there is no memory for the object.
extern "C" CTransportPAD* TransMakeLocalPAD() {
  return new (std::nothrow) CTransportPAD(CTransportPAD::kDirect);
}

extern "C" CTransportPAD* TransMakeModemPAD() {
  return new (std::nothrow) CTransportPAD(CTransportPAD::kModem);
}

void CTransportPAD::SetPortFactory(PortFactory factory) {
  m_portFactory = std::move(factory);
}

// The resend interval and receive waits are working copies that polling and renegotiation change,
// so they are set again along with the timings.
void CTransportPAD::SetTimings(const serial::SerialTimings& timings) {
  m_timings = timings;
  m_ulResendIntervalMs = timings.resendIntervalMs;
  m_ulBaseReceiveWaitMs = m_ulCurReceiveWaitMs = timings.receiveWaitMs;
}

// Null brings back the real clock. The pointer is only borrowed, so the clock must outlive its use
// here.
void CTransportPAD::SetClock(serial::SerialClock* clock) {
  m_clock = clock != nullptr ? clock : &serial::SerialClock::Real();
}

void CTransportPAD::ReadThresholds() {
  // Whole seconds, rounded down: with secondMs at 1000, a wait of 30500 ms gives 30.
  int32_t waitSeconds = static_cast<int32_t>(m_ulBaseReceiveWaitMs / m_timings.secondMs);
  const std::string path = serial::ThresholdsFilePath();
  // A first run has no data folder yet, and the file is created there.
  platform::MakeDirs(platform::DirName(path));
  m_thresholds = serial::ReadThresholdsFile(path, m_nRetries, waitSeconds,
                                            (GetDebugLevel() & kDebugErrorCounters) != 0);
}

void CTransportPAD::ClearCounters() {
  m_lErrRetriesSent = m_lErrRetriesRecvd = m_lErrNoAck = m_lErrCRC = m_lErrTimeouts = 0;
  m_lTotalBytesSent = m_lTotalBytesRecvd = 0;
}

void CTransportPAD::RestoreWaits() {
  m_ulResendIntervalMs = m_timings.resendIntervalMs;
  // PollConnection leaves 6 tries in force; an established link gets 12.
  m_nRetries = 12;
  m_ulBaseReceiveWaitMs = m_ulCurReceiveWaitMs = m_timings.receiveWaitMs;
}

void CTransportPAD::StartLinkKeepAlive() {
  StartKeepAliveMs(m_timings.keepAlivePeriodMs);
}

// Runs on the timer thread, under the service lock: every other operation
// holds the keep-alive first, so this meets an idle transport.
void CTransportPAD::KeepAlive() {
  if (HasState(kConnected) && m_nBusy.load() == 0) SendKeepAlive();
}

// Reads the settings afresh and opens the port, but sets no speed on it: StartListen does that. A
// changed port name or speed therefore takes effect at the next Reset.
int32_t CTransportPAD::Reset() {
  KeepAliveHold hold(*this);
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;
  // The link goes with the port it ran on.
  StopKeepAlive();
  // Stays false until the port is open and its settings are read, so after a failure StartListen
  // and Disconnect refuse to run.
  m_bPortReady = false;
  m_speedLine = linkserv::LoadText(IDS_PORT_SPEED_LINE);
  m_portName = SettingText(m_bKind == kModem ? "ModemComPort" : "DirectComPort");
  if (m_portName.empty()) m_portName = kDefaultPort;

  // The old port goes before the new one is opened, since both may be the same device.
  m_port.reset();
  int platformKind = linkserv::PlatformKind();
  if (platformKind == 0 || platformKind == 1) {
    m_port = m_portFactory(m_portName);
    // A port that will not open is dropped, so the one test for a null port below covers every way
    // of having none.
    if (m_port && m_port->Open() != 0) m_port.reset();
  }
  if (!m_port) {
    m_portErrorText = platform::FormatPositional(linkserv::LoadText(IDS_PORT_OPEN_FAILED),
                                                 {m_portName, m_portName});
    SetLastErrorText(m_portErrorText.c_str());
    return TRANS_ERR_BAD_STATE;
  }

  if (m_bKind == kModem) {
    m_ulSpeed =
        serial::ChooseModemPortSpeed(SettingNumber("ModemBaudRate"), m_port->GetMaxSpeed(nullptr));
    m_modemInitString = SettingText("ModemInitString");
    if (m_modemInitString.empty()) m_modemInitString = kDefaultModemInit;
  } else {
    // Only the configured wish: EstablishConnection settles the speed once the wakeup has told
    // what the handheld offers.
    m_ulSpeed = SettingNumber("DirectBaudRate");
  }
  m_bPortReady = true;
  return TRANS_OK;
}

int32_t CTransportPAD::SetPortSpeed(uint32_t speed) {
  if (!m_port) return TRANS_ERR_BAD_STATE;
  int flow = serial::UsesFlowControl(m_bKind == kModem, speed) ? 1 : 0;
  if (m_port->Configure(speed, 8, ONE_STOP_BIT, NO_PARITY, flow) != PORT_OK) {
    Log(~0u, "Could not set the port %s to %u bps\n", m_portName.c_str(), speed);
    return TRANS_ERR_BAD_STATE;
  }
  // Gives the line time to settle before the caller sends or reads at the new speed.
  Sleep(m_timings.speedSettleMs);
  return TRANS_OK;
}

// Needs a successful Reset and no link or exchange under way. A cradle starts at the listening
// speed, whereas a modem is set up at the port speed chosen in Reset.
int32_t CTransportPAD::StartListen() {
  KeepAliveHold hold(*this);
  if (HasState(kConnected | kExchange) || !m_bPortReady) return TRANS_ERR_BAD_STATE;
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;
  SetState(kListening);
  if (m_bKind == kDirect) return SetPortSpeed(kListenSpeed);
  int32_t r = SetPortSpeed(m_ulSpeed);
  if (r != TRANS_OK) return r;
  return InitModem(true);
}

int32_t CTransportPAD::StopListen() {
  KeepAliveHold hold(*this);
  if (!HasState(kListening)) return TRANS_ERR_BAD_STATE;
  if (m_bKind == kModem) HangUpModem(false);
  ClearState(kListening);
  return TRANS_OK;
}

// Every failure comes back as TRANS_ERR_LINK. ReceiveFragment has already acknowledged the
// fragment, even when the record is then refused.
int32_t CTransportPAD::ReceiveWakeup() {
  uint32_t dataLength = 0;
  uint8_t id = 0;
  int32_t r = ReceiveFragment(&dataLength, &id);
  if (r != TRANS_OK) return TRANS_ERR_LINK;
  const uint8_t* fragment = m_recvFragment.data();
  uint16_t size = ReadBe16(fragment + 2);
  const uint8_t* record = fragment + 4;
  // The size field is what the sender claims and dataLength is what arrived. Both are tested
  // before the record is read, since the buffer may still hold bytes of an earlier fragment. A
  // refused record leaves m_wakeup as it was.
  if (size != kConnectRecordSize || dataLength < kConnectRecordSize || record[0] != CONNECT_WAKEUP)
    return TRANS_ERR_LINK;
  m_wakeup.kind = record[0];
  m_wakeup.flags = record[1];
  m_wakeup.versionMajor = record[2];
  m_wakeup.versionMinor = record[3];
  // For example, the bytes 00 00 E1 00 give 57600.
  m_wakeup.speed = ReadBe32(record + 6);
  return TRANS_OK;
}

// Returns at once when no input waits, so the caller repeats it. Success leaves kPending set,
// without which ExchangeConnectRecord refuses to start.
int32_t CTransportPAD::PollConnection() {
  KeepAliveHold hold(*this);
  if (!HasState(kListening)) return TRANS_ERR_BAD_STATE;
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;
  ClearState(kPending);
  int32_t result = TRANS_ERR_LINK;
  if (m_port && m_port->InputPending()) {
    // kPolling makes ReceiveFragment give up at the first failed read and send no keep-alives.
    SetState(kExchange | kPolling);
    m_ulBaseReceiveWaitMs = m_ulCurReceiveWaitMs = m_timings.receiveWaitMs;
    m_ulResendIntervalMs = m_timings.resendIntervalMs;
    m_nRetries = 6;
    if (ReceiveWakeup() == TRANS_OK) {
      SetState(kPending);
      result = TRANS_OK;
    }
    ClearState(kExchange | kPolling);
    // Input of whatever kind puts off the modem's next set-up, so a call that is coming in is not
    // cut short by it.
    if (m_bKind == kModem) m_nextReinitMs = Now() + m_timings.modemReinitMs;
  }
  if (result != TRANS_OK && m_bKind == kModem && Now() >= m_nextReinitMs) InitModem(true);
  return result;
}

// Answers with the version the handheld gave. Ten bytes fit one fragment, which is both the first
// and the last of its block.
int32_t CTransportPAD::SendConnectRecord(uint8_t flags, uint32_t speed) {
  uint8_t record[kConnectRecordSize] = {CONNECT_INIT, flags, m_wakeup.versionMajor,
                                        m_wakeup.versionMinor};
  PutBe32(record + 6, speed);
  return SendBlock(record, sizeof record, NextTransactionId());
}

// The exchange that a new link and a renegotiation share: the connect record
// goes out and the port follows at the chosen speed; a failure drops the link.
int32_t CTransportPAD::ExchangeConnectRecord(uint32_t speed) {
  Log(kDebugConnection, "Establishing Connection with the Handheld");
  if (!HasState(kPending)) return TRANS_ERR_BAD_STATE;
  if (m_nBusy.load() > 0) return TRANS_ERR_BUSY;
  // A wakeup is used up by one exchange; another try needs a new one.
  ClearState(kPending);
  SetState(kExchange);
  const bool modem = m_bKind == kModem;
  // A modem gets no speed, because its line speed is not the port's.
  int32_t r = modem ? SendConnectRecord(0, 0) : SendConnectRecord(0x80, speed);
  if (r == TRANS_OK) {
    // Only now, after the record has gone out at the old speed; a port switched earlier would send
    // it at a speed the handheld does not expect.
    if (!modem) r = SetPortSpeed(speed);
    if (modem)
      Log(kDebugConnectSpeed, "Modem Connection: Baud rate = %u\n", speed);
    else
      Log(kDebugConnectSpeed, "Direct Serial Connection: Baud rate = %u \n", speed);
  } else {
    Log(~0u, "Error sending the wakeup message to the handheld via Modem. Error Code = %d \n", r);
  }
  ClearState(kExchange);
  if (r != TRANS_OK) Disconnect();
  return r;
}

// Call it after PollConnection has succeeded: the speed choice uses the wakeup's figure, and the
// exchange needs the pending flag.
int32_t CTransportPAD::EstablishConnection() {
  KeepAliveHold hold(*this);
  uint32_t speed = m_ulSpeed;
  if (m_bKind != kModem) {
    uint32_t portMax = m_port ? m_port->GetMaxSpeed(nullptr) : 0;
    speed = serial::ChooseDirectLinkSpeed(m_ulSpeed, m_wakeup.speed, portMax);
  }
  int32_t r = ExchangeConnectRecord(speed);
  if (r != TRANS_OK) return r;

  SetState(kConnected);
  if (GetDebugLevel() & kDebugPortSpeed)
    Log(kDebugPortSpeed, "%s", FillSpeedLine(m_speedLine, speed).c_str());
  Log(kDebugProtocolVersion, "Device PAD version is %i.%0i", m_wakeup.versionMajor,
      m_wakeup.versionMinor);
  // Must come before ReadThresholds, which passes on the retries and the wait; otherwise it would
  // get the 6 tries of polling.
  RestoreWaits();
  ClearCounters();
  ReadThresholds();
  // Last: the first tick finds the link wholly set up.
  StartLinkKeepAlive();
  return TRANS_OK;
}

// A serial link has no host to choose, so both arguments are ignored.
int32_t CTransportPAD::ConnectToHost(int, HostInfoType*) {
  KeepAliveHold hold(*this);
  return TRANS_OK;
}

int32_t CTransportPAD::Disconnect() {
  KeepAliveHold hold(*this);
  if (!m_bPortReady) {
    Log(kDebugConnection, "Disconnecting from the handheld. Port is invalid \n");
    return TRANS_ERR_BAD_STATE;
  }
  // Stopped before the port changes speed, so no tick sends a frame in the middle of it.
  StopKeepAlive();
  if (m_nBusy.load() > 0) {
    Log(kDebugConnection, "Disconnecting from the handheld. A blocking operation is in action \n");
    return TRANS_ERR_BUSY;
  }
  Sleep(m_timings.speedSettleMs);
  if (m_bKind == kModem)
    InitModem(false);
  else
    SetPortSpeed(kListenSpeed);
  ClearState(kConnected);
  Log(kDebugByteTotals, "Total Bytes Sent = %d", m_lTotalBytesSent);
  Log(kDebugByteTotals, "Total Bytes Recvd = %d", m_lTotalBytesRecvd);
  return TRANS_OK;
}

// The same limit as kMaxBlock in pad_command.cpp; the two must change together.
uint32_t CTransportPAD::MaxBlockSize() {
  return 0xFFFF;
}

// Tells only that bytes are waiting, not that they form a wakeup; PollConnection finds that out.
int CTransportPAD::IsSerialConnectionPending() {
  KeepAliveHold hold(*this);
  return m_port && m_port->InputPending();
}
