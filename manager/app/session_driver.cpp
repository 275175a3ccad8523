// The session driver: one whole Tandry operation, from SyncInit to SyncDeInit.
#include "manager/app/tandry_app.h"

#include <cstdio>
#include <cstring>

#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "transport/linkserv.h"

namespace app {
namespace {

constexpr uint32_t kNetSyncType = 0x7464616C;        // 'tdal'
constexpr uint32_t kNetSyncCreator = 0x74646370;     // 'tdcp'
constexpr uint32_t kNetFeatureCreator = 0x6E65746C;  // 'netl'

std::string TrimmedLine(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

// Replaces any earlier object. The callback reads verbose_ at each line, so a change of the
// setting takes effect at once.
CHandheldUser& CTandryApp::CreateHandheldUser() {
  handheldUser_ = std::make_unique<CHandheldUser>(*userMgr_, [this](const std::string& line) {
    if (verbose_) AddLogEntry(line, 0);
  });
  return *handheldUser_;
}

// Each stage runs only while result is 0, and a failure falls through to the shared end, where the
// handheld is told and the log is saved. The locale then picks the branch: relay, local, or
// neither. active_ must be set and connected on entry.
SyncResult CTandryApp::RunSession() {
  CSessionStatus& status = SessionStatus();
  sessionProblems_ = 0;
  status.Reset();
  sessionFlash_ = 0;

  SyncResult result = SyncInit(active_);
  if (result != 0) {
    // The session is not open yet, so FinishSession would return without doing anything; the
    // transport is disconnected directly.
    active_->Disconnect();
    const std::string line = Filled(IDS_SYNC_INIT_FAILED, {int64_t{result}});
    LogWriteLine(line.c_str(), kLogPlain, 0);
    // This log is never saved: say it where it is seen.
    std::fprintf(stderr, "tandry: %s\n", TrimmedLine(line).c_str());
    if (logOpen_) LogWriteDefaultFile();
    return result;
  }
  // From here on FinishSession has an end of sync to send, and CopyLogToHandheld may write to the
  // handheld.
  status.m_bSessionOpen = 1;

  if (userNameOnly_) {
    std::memset(nameOnlyRecord_.userName, 0, sizeof nameOnlyRecord_.userName);
    std::memset(nameOnlyRecord_.password, 0, sizeof nameOnlyRecord_.password);
    const SyncResult read = SyncReadUserID(&nameOnlyRecord_);
    // The length is bounded by the field, since a name that fills it has no closing zero.
    const std::string name(nameOnlyRecord_.userName,
                           strnlen(nameOnlyRecord_.userName, sizeof nameOnlyRecord_.userName));
    // The name is data: a per-cent sign in it is written as it is.
    LogWriteLine(("   User is  " + name).c_str(), kLogPlain, 0);
    FinishSession(read);
  } else {
    LogVerbose("---Initializing User Manager---");
    LoadUsers();
    CreateHandheldUser();

    result = ReadProductCompatibility();
    RecordResult(result);
    if (result == 0) {
      result = DiscoverCommState();
    } else if (debugLevel_ & 0x0B) {
      LogWriteLine(Filled(IDS_COMM_STATE_FAILED, {int64_t{result}}).c_str(), kLogPlain, 0);
    }
    if (result == 0) {
      result = IdentifyUser();
    } else if (debugLevel_ & 0x0B) {
      LogWriteLine(Filled(IDS_IDENTIFY_FAILED, {int64_t{result}}).c_str(), kLogPlain, 0);
    }
    if (result == 0) {
      ShowProgressUserName();
      result = EstablishSyncLocale();
    }
    if (result == 0 && status.m_nLocale == LOCALE_RELAY) {
      // The relay test stands before the local one because RelayToPrimaryPC may return 0 with the
      // locale changed to LOCALE_LOCAL, when the primary PC is out of reach and the user chooses
      // this PC. The same session then goes on in the branch below. After a completed relay the
      // locale is unchanged and that branch is skipped.
      if (status.m_bMayRelay) {
        result = RelayToPrimaryPC();
      } else {
        result = SR_MGR_NOT_ALLOWED;
        RecordResult(result);
      }
    }
    if (result == 0 && status.m_nLocale == LOCALE_LOCAL) {
      if (!status.m_bMaySync) {
        result = SR_MGR_NOT_ALLOWED;
        RecordResult(result);
      } else {
        LogVerbose("---Tandry Operation in Progress---");
        // The time a user takes to answer a dialog is kept out of the measured duration.
        sessionClock_.PauseClock("Validating user, possible UI");
        result = ValidateUser();
        sessionClock_.ResumeClock("resuming clock...");
        RecordResult(result);
        if (result == 0) result = PerformSync();
        if (networkCapable_ && result == 0) {
          result = UpdateNetSyncInfo();
          RecordResult(result);
        }
      }
    }
    // Without this a cancel on the handheld would reach FinishSession as an unknown failure and
    // end as END_ERROR, not END_CANCELLED.
    if (result == SR_HH_CANCELLED) result = SR_MGR_CANCELLED;
    // Must come before FinishSession, which closes the session. The copy may also set
    // m_bHHLogFull, from which FinishSession chooses the end status.
    if (logOpen_ && result != SR_MGR_NOT_ALLOWED) CopyLogToHandheld();
    FinishSession(result);
    sessionClock_.EndClock("Tandry duration");
    AddLogEntry(Text(IDS_OPERATION_COMPLETE), 1);
    DeleteHandheldUser();
    active_->SetLogFunc(nullptr, 0);
  }

  if (logOpen_) {
    // SaveSessionLog picks the folder from currentUser_, so the log is saved before that pointer
    // is cleared below.
    const std::string path = SaveSessionLog();
    // After a relay no problem dialog is shown here.
    if (status.m_nLocale == LOCALE_NOT_CHOSEN || status.m_nLocale == LOCALE_LOCAL)
      ShowSessionProblems(path, result);
  }
  SyncDeInit();
  currentUser_ = nullptr;
  return cancel_ ? SR_MGR_CANCELLED : result;
}

// Sends the end of sync, then disconnects, once per session: with m_bSessionOpen clear, as after a
// completed relay, it returns 0 and sends nothing. An end status already in m_nEndStatus wins over
// the one derived from result. Returns the result of the disconnect, not of the session.
int32_t CTandryApp::FinishSession(SyncResult result) {
  CSessionStatus& status = SessionStatus();
  if (!status.m_bSessionOpen) return 0;
  int32_t end = status.m_nEndStatus;
  if (end == 0) {
    if (result == 0)
      end = status.m_bHHLogFull ? END_HANDHELD_LOG_FULL : END_SUCCESS;
    else if (result == SR_MGR_CANCELLED)
      end = END_CANCELLED;
    else if (result == SR_MGR_NOT_ALLOWED)
      end = END_NOT_ALLOWED;
    else
      end = END_ERROR;
    if (end != 0) status.m_nEndStatus = end;
  }
  SyncEndOfSync(static_cast<uint16_t>(end));
  const int32_t disconnected = active_->Disconnect();
  status.m_bSessionOpen = 0;
  return disconnected;
}

SyncResult CTandryApp::ReadProductCompatibility() {
  CSessionStatus& status = SessionStatus();
  ProductCompatInfo info{};
  const SyncResult read = SyncReadProdCompInfo(&info);
  if (read != 0) return read;
  std::memcpy(status.m_compatInfo, &info, sizeof info);
  // Major goes in the high half and minor in the low half, so one comparison covers both. Version
  // 1.0 is 0x10000 and 3.0 is 0x30000, both allowed; 3.1 is 0x30001 and is refused.
  const int32_t version = (static_cast<int32_t>(info.compatMajor) << 16) | info.compatMinor;
  const bool allowed = version >= 0x10000 && version <= 0x30000;
  status.m_bMaySync = allowed ? 1 : 0;
  status.m_bMayRelay = allowed ? 1 : 0;
  return allowed ? 0 : SR_MGR_NOT_ALLOWED;
}

// Below version 3 the database is looked for by opening it by name and closing it again. From 3 on
// there is a find command: by type and creator if either is not 0, in which case the name is not
// used, else by name. The result of the call is left in error.
bool CTandryApp::FindNetSyncDatabase(const char* name, uint32_t type, uint32_t creator,
                                     SyncResult& error) {
  error = 0;
  uint16_t minor = 0;
  if (SyncGetHHOSVersion(&minor) < 3) {
    uint8_t handle = 0;
    error = SyncOpenDB(name, 0, &handle, 0x80);
    if (error != 0) return false;
    SyncCloseDB(handle);
    return true;
  }
  FindDbQuery query{};
  FindDbResult found{};
  query.optionFlags = 0;
  if (type != 0 || creator != 0) {
    query.select = 0x80;
    query.typeCreator.type = type;
    query.typeCreator.creator = creator;
    error = SyncFindDbByTypeCreator(&query, &found);
  } else {
    query.select = 0;  // card 0
    query.byName.name = name;
    error = SyncFindDbByName(&query, &found);
  }
  return error == 0;
}

// Fills the status fields about the link, the network and the primary PC, which later stages read.
// The network information is asked for only when the feature could be read.
SyncResult CTandryApp::DiscoverCommState() {
  CSessionStatus& status = SessionStatus();
  LogVerbose("---Discovering Communication State---");
  status.m_bCameOverNetwork = active_ == networkT_ ? 1 : 0;
  status.m_nCradleLink = (active_->GetAttributes() & TRANS_ATTR_CRADLE) != 0 ? 1 : 2;
  status.m_bNetworkEnabled = network_ ? 1 : 0;
  SyncResult last = 0;
  status.m_bNetSyncDb = FindNetSyncDatabase("NetSync", kNetSyncType, kNetSyncCreator, last) ? 1 : 0;
  uint32_t feature = 0;
  last = SyncReadFeature(kNetFeatureCreator, 0, &feature);
  if (last == 0) {
    status.m_bNetFeature = 1;
    last = SyncReadNetSyncInfo(&status.m_netSyncInfo);
    if (last == 0) {
      NetSyncBlock& info = status.m_netSyncInfo;
      status.m_bRelayFlag = info.ferrylink != 0 ? 1 : 0;
      char* host = info.hostName;
      if (host[0] != 0) {
        // A host name of "!!" stands for "use the address", so the checks below go on with
        // hostAddress. If that is empty too, m_bHostKnown is not set.
        if (std::strcmp(host, "!!") == 0) {
          status.m_bHostByAddress = 1;
          host = info.hostAddress;
        }
        if (host[0] != 0) {
          status.m_bHostKnown = 1;
          // The comparison with this PC is made only when the network is enabled here.
          if (status.m_bNetworkEnabled) status.m_bHostIsThisPC = TransIsSameHost(host) ? 1 : 0;
        }
      }
    }
  }
  // A handheld without the feature or the information is no error.
  return IsFatal(last) ? last : 0;
}

void CTandryApp::AddLogEntry(const std::string& text, int flag) const {
  LogWriteLine(text.c_str(), kLogPlain, flag);
}

// Has no object of its own to work on, so it reaches the log through TheApp(); a line that comes
// without an application or a text is dropped.
void CTandryApp::TransportLogCallback(const char* text, int value) {
  if (TheApp() && text) TheApp()->AddLogEntry(text, value);
}

int32_t CTandryApp::OnConduitNotice(const char* /*text*/) {
  // "NoUnload" and every other notice change nothing: the library is freed
  // after its run all the same.
  return 0;
}

void CTandryApp::ShowProgressWindow() {
  // A second call keeps the window that is already open, with its text and picture.
  if (progress_) return;
  // Its Cancel reaches the main window as command 101.
  progress_ = std::make_unique<platform::ui::CProgressDlg>(mainWindow(), 0);
}

void CTandryApp::CloseProgressWindow() {
  progress_.reset();
}

void CTandryApp::SetProgressStatus(const std::string& text) {
  // Without a window the text is dropped, so callers need not check whether one is open.
  if (progress_) progress_->SetStatusText(text.c_str());
}

void CTandryApp::SetProgressIndicator(uint32_t state) {
  if (progress_) progress_->SetProgressState(state);
}

void CTandryApp::SetProgressUser(const std::string& text) {
  if (progress_) progress_->SetUserText(text.c_str());
}

// The chosen user goes before the name read from the handheld. Ids below 256 are marked as
// profiles: 255 is, 256 is not. With neither name known the window keeps its text.
void CTandryApp::ShowProgressUserName() {
  if (currentUser_) {
    std::string text = currentUser_->GetName();
    if (currentUser_->GetId() < 256) text += " (profile)";
    SetProgressUser(text);
  } else if (handheldUser_ && !handheldUser_->GetUserName().empty()) {
    SetProgressUser(handheldUser_->GetUserName());
  }
}

void CTandryApp::BringProgressToFront() {
  if (!progress_) return;
  // The current placement is read and written back with one field changed, so size and position
  // stay as they are.
  platform::ui::Placement placement = progress_->placement();
  placement.foreground = true;
  progress_->SetPlacement(placement);
}

bool CTandryApp::IsMainWindowBusy() const {
  // A missing window counts as busy too, so no tick starts a session before the main window exists
  // or after it is gone.
  return !window_ || window_->hwnd() == 0 || frameBusy_ || handlingCommand_;
}
// Falls back to the first user in the list when none is chosen, and to 0 when there is no list or
// it is empty.
uint32_t CTandryApp::GetCurrentUserId() {
  if (currentUser_) return currentUser_->GetId();
  CUser* first = nullptr;
  if (userMgr_ && userMgr_->GetFirst(first) == kUserMgrOk && first) return first->GetId();
  return 0;
}

CUser* CTandryApp::SelectUserById(uint32_t id) {
  // Comes first because userMgr_ is used below without a check.
  LoadUsers();
  CUser* found = nullptr;
  if (userMgr_->FindById(id, found) != kUserMgrOk) found = nullptr;
  // An unknown id clears the earlier choice and does not keep it.
  currentUser_ = found;
  return found;
}

}  // namespace app
