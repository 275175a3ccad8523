// The conduit part of a local operation. The phases themselves (install,
// sync, install again, backup) plug in at RunConduitPhases.
#include "manager/app/tandry_app.h"

#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"

namespace app {

SyncResult CTandryApp::PerformSync() {
  AddLogEntry(Text(IDS_OPERATION_STARTED), 1);
  LogVerbose("Setting up local Tandry environment.");
  sessionProblems_ = 0;
  SyncResult result = cancel_ ? SR_MGR_CANCELLED : 0;
  bool fatal = RecordResult(result);
  if (!fatal && !handheldUser_) result = SR_MGR_USER;
  if (!fatal && result == 0) {
    result = handheldUser_->WriteUserBack(currentUser_);
    fatal = RecordResult(result);
  }
  lastResult_ = result;
  CleanUpLocalEnvironment();
  if (!fatal) return 0;
  SessionStatus().m_bFatalSeen = 1;
  return result;
}

SyncResult CTandryApp::CleanUpLocalEnvironment() {
  LogVerbose("Cleaning up local Tandry environment.");
  RecordLastSync(time(nullptr));
  if (currentUser_) SetLastUserName(currentUser_->GetName());
  UpdateTrayTip(Text(IDS_TRAY_TIP_PREFIX) + GetLastSyncText());
  return 0;
}

}  // namespace app
