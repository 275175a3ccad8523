// The connection poll: each tick of the poll timer looks for a waiting
// handheld and carries one whole operation on the first one found, inside
// the tick, with the timer stopped.
#include "manager/app/tandry_app.h"

#include "manager/session/manager_results.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "suite/condreg/condreg.h"
#include "suite/tdlog/tdlog.h"

namespace app {
namespace {

// Transports are made again on every 301st poll.
constexpr uint32_t kPollsBetweenRecreation = 300;

}  // namespace

// Returns true at once while active_ is set, without polling again. busy_ is set for the whole
// search and must be clear on entry, or the result is false. The transports are asked in the order
// direct, modem, network, so with two handhelds waiting the direct one is taken and the other
// stays for a later tick.
bool CTandryApp::FindPendingTransport() {
  if (active_) return true;
  if (busy_ || logViewCount_ > 0) return false;
  busy_ = true;
  promptTimedOut_ = false;
  cancel_ = false;
  currentUser_ = nullptr;
  active_ = nullptr;
  if (pollCount_ < kPollsBetweenRecreation) {
    ++pollCount_;
  } else {
    CreateTransports(true);
    pollCount_ = 0;
  }
  for (CTransportBase* transport : {direct_, modemT_, networkT_}) {
    // Any of the three pointers may be null. A result of 0 means that a handheld is waiting.
    if (transport && transport->PollConnection() == 0) {
      active_ = transport;
      // Clearing the flag lets the cradle notice appear again the next time a connection has to
      // wait.
      if (transport == direct_) cradleNotice_ = false;
      break;
    }
  }
  busy_ = false;
  return active_ != nullptr;
}

// Only notes the change: OnPollTimer acts on it at a tick when no session holds a transport.
void CTandryApp::NoteDeviceChange(bool arrived, const std::string& portName) {
  if (arrived) {
    deviceArrived_ = true;
    arrivedPort_ = portName;
  } else {
    deviceRemoved_ = true;
  }
}

// noteArrival goes to Scan as a yes or no and also decides whether the change callback runs.
void CTandryApp::ScanSerialDevices(int noteArrival) {
  if (serialDevices_.Scan(noteArrival != 0))
    NoteDeviceChange(true, serialDevices_.current().portName);
  if (noteArrival && serialDevicesChanged_) serialDevicesChanged_();
}

void CTandryApp::RescanSerialDevices() {
  if (serialDevices_.Rescan()) NoteDeviceChange(false, {});
  if (serialDevicesChanged_) serialDevicesChanged_();
}

void CTandryApp::SelectSerialDevice(const std::string& portName) {
  serialDevices_.Select(portName);
}

void CTandryApp::OnPollTimer(uint32_t /*tickTime*/) {
  if (direct_ && direct_->IsSerialConnectionPending() && !cradleNotice_ &&
      (logViewCount_ > 0 || IsMainWindowBusy())) {
    // Set before the box opens, so that a tick arriving while it is up does not open a second one.
    cradleNotice_ = true;
    Box(Text(IDS_CRADLE_NOTICE), platform::ui::MB_OK);
  }
  if (busy_ || logViewCount_ > 0 || IsMainWindowBusy()) return;

  busy_ = true;
  if (deviceArrived_ || deviceRemoved_) {
    if (direct_) {
      // Listening ends before the transport is deleted and its replacement is made on the new
      // port.
      direct_->StopListen();
      DeleteTransport(direct_);
    }
    if (deviceArrived_) {
      if (!arrivedPort_.empty()) SetPortName(CONDREG_PORT_DIRECT, arrivedPort_.c_str());
      CreateTransports(false);
      deviceArrived_ = false;
    }
    // Comes after the arrival step: with both flags set in one tick, directPort_ is the port
    // written last.
    if (deviceRemoved_) {
      if (!directPort_.empty()) SetPortName(CONDREG_PORT_DIRECT, directPort_.c_str());
      CreateTransports(false);
      SelectSerialDevice(directPort_);
      deviceRemoved_ = false;
    }
    if (debugLevel_ & 0x04) platform::ui::MessageBeep(0xFFFFFFFF);
  }
  // Must be cleared before FindPendingTransport, which gives up while busy_ is set. A power
  // broadcast that came meanwhile was put off because of busy_, so it is carried out here first.
  busy_ = false;
  FinishDeferredPowerWork();
  if (!FindPendingTransport()) return;

  busy_ = true;
  sessionResult_ = 0;
  if (OpenSessionLog() != 0) sessionResult_ = SR_MGR_LOG_FILE;
  sessionClock_.StartClock("Recvd ping from HH, starting clock..");
  if (sessionResult_ == 0 && verbose_) active_->SetLogFunc(&TransportLogCallback, 1);
  // The mask 0x0B is bits 0, 1 and 3; a level of 0x04 alone beeps above but writes no line here.
  if (debugLevel_ & 0x0B) {
    const unsigned line = active_ == direct_   ? IDS_DIRECT_PENDING
                          : active_ == modemT_ ? IDS_MODEM_PENDING
                                               : IDS_TCP_PENDING;
    LogWriteLine(Text(line).c_str(), kLogPlain, 1);
  }
  StopPollTimer();
  ShowProgressWindow();
  SetProgressIndicator(platform::ui::kShowLeftPicture);
  SetProgressStatus(Text(IDS_CONNECTING));

  sessionResult_ = active_->EstablishConnection();
  if (sessionResult_ == 0) {
    LoadSessionLibraries(true);
    sessionResult_ = RunSession();
    // Runs whatever RunSession returned, so the libraries are held only for the length of one
    // session.
    LoadSessionLibraries(false);
    if (sessionResult_ == 0) {
      SetProgressStatus(Text(IDS_OPERATION_COMPLETE));
      SetProgressIndicator(platform::ui::kStopAnimation);
    }
  }
  CloseProgressWindow();
  if (logOpen_) CloseSessionLog();
  StartPollTimer();
  // Left set, active_ would make the next tick take this finished connection for a new one.
  active_ = nullptr;
  busy_ = false;
  FinishDeferredPowerWork();
}

}  // namespace app
