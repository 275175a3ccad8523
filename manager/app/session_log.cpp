// The session log: open, record results, copy to the handheld, save, and the
// dialogs after a session with problems; the cancel command.
#include "manager/app/tandry_app.h"
#include "suite/tdlog/tdlog.h"

namespace app {

// Stand-ins until the session log lands.
int32_t CTandryApp::OpenSessionLog() {
  const int32_t r = LogBeginSession();
  if (r == 0) logOpen_ = true;
  return r;
}
void CTandryApp::CloseSessionLog() {
  LogEndSession();
  logOpen_ = false;
}
bool CTandryApp::RecordResult(SyncResult result) {
  return (static_cast<uint32_t>(result) & 0x10000000u) != 0;
}
void CTandryApp::LogError(SyncResult) {}
std::string CTandryApp::GetErrorText(SyncResult) const {
  return {};
}
std::string CTandryApp::SaveSessionLog() {
  return {};
}
SyncResult CTandryApp::CopyLogToHandheld() {
  return 0;
}
void CTandryApp::ShowSessionProblems(const std::string&, SyncResult) {}
void CTandryApp::ShowFatalErrorDialog(const std::string&) {}
void CTandryApp::OnCancelSync() {
  cancel_ = true;
}

}  // namespace app
