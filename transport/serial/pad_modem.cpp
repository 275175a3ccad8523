// Modem commands: hanging up and setting the modem up to answer calls. The
// modem's answers are read and dropped, never examined.
#include <algorithm>

#include "transport/serial/busy_scope.h"
#include "transport/serial/modem_commands.h"
#include "transport/serial/transport_pad.h"

namespace {
constexpr uint32_t kMaxAnswerBytes = 99;
}

// E0, which turns echo off, has to come before the closing carriage return: "ATX3\r" becomes
// "ATX3E0\r". An empty string, or one of 253 characters or more, gives the fixed command instead.
std::string serial::ModemSetupCommand(const std::string& initString) {
  if (initString.empty() || initString.size() + 3 >= 256) return "AT&F1S0=1E0\r";
  std::string command = initString;
  if (command.back() == '\r') command.pop_back();
  return command + "E0\r";
}

int32_t CTransportPAD::ModemCommand(const std::string& text) {
  BusyScope busy(*this);
  if (!m_port) return TRANS_ERR_BAD_STATE;
  uint32_t written = 0;
  uint32_t length = static_cast<uint32_t>(text.size());
  if (m_port->Write(text.data(), length, &written) != PORT_OK || written != length)
    return TRANS_ERR_BAD_STATE;
  return TRANS_OK;
}

void CTransportPAD::ModemSettle(uint32_t ms) {
  BusyScope busy(*this);
  Sleep(ms);
  if (!m_port || !m_port->InputPending()) return;
  uint32_t count = 0;
  if (!m_port->InputCount(&count, nullptr)) return;
  uint8_t answer[kMaxAnswerBytes];
  uint32_t got = 0;
  // Asking only for what is already queued keeps the read from waiting for bytes that may not
  // come. Anything beyond 99 bytes stays queued.
  m_port->Read(answer, std::min(count, kMaxAnswerBytes), &got);
}

// A modem takes "+++" as its escape only with silence on both sides, so pending output is purged
// before the first guard time. Each later command goes out only if the one before it was written.
int32_t CTransportPAD::HangUpModem(bool modemReset) {
  BusyScope busy(*this);
  if (m_port) m_port->Purge(PURGE_BOTH);
  Sleep(m_timings.escapeGuardMs);
  int32_t r = ModemCommand("+++");
  Sleep(m_timings.escapeGuardMs);
  if (m_port) m_port->Purge(PURGE_RECEIVE);
  if (r == TRANS_OK) {
    r = ModemCommand("ATH\r");
    if (r == TRANS_OK) ModemSettle(m_timings.modemSettleMs);
  }
  if (r == TRANS_OK && modemReset) {
    r = ModemCommand("ATZ\r");
    if (r == TRANS_OK) ModemSettle(m_timings.modemResetSettleMs);
  }
  if (r == TRANS_OK) {
    // Automatic answering is turned off after ATZ, since the reset brings back the modem's stored
    // setting.
    r = ModemCommand("ATS0=0\r");
    if (r == TRANS_OK) ModemSettle(m_timings.modemSettleMs);
  }
  m_nextReinitMs = 0;
  return r;
}

int32_t CTransportPAD::InitModem(bool modemReset) {
  BusyScope busy(*this);
  int32_t r = HangUpModem(modemReset);
  if (r == TRANS_OK) {
    r = ModemCommand(serial::ModemSetupCommand(m_modemInitString));
    if (r == TRANS_OK) ModemSettle(m_timings.modemSettleMs);
  }
  // Set last because HangUpModem zeroes it, and set after a failure too, with the shorter retry
  // time.
  m_nextReinitMs = Now() + (r == TRANS_OK ? m_timings.modemReinitMs : m_timings.modemRetryMs);
  return r;
}
