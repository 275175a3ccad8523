// The session driver: one whole Tandry operation, from SyncInit to SyncDeInit.
#include "manager/app/tandry_app.h"

namespace app {

CHandheldUser& CTandryApp::CreateHandheldUser() {
  handheldUser_ = std::make_unique<CHandheldUser>(*userMgr_, [this](const std::string& line) {
    if (verbose_) AddLogEntry(line, 0);
  });
  return *handheldUser_;
}

SyncResult CTandryApp::RunSession() {
  return 0;
}
int32_t CTandryApp::FinishSession(SyncResult) {
  return 0;
}
SyncResult CTandryApp::ReadProductCompatibility() {
  return 0;
}
bool CTandryApp::FindNetSyncDatabase(const char*, uint32_t, uint32_t, SyncResult& error) {
  error = 0;
  return false;
}
SyncResult CTandryApp::DiscoverCommState() {
  return 0;
}
SyncResult CTandryApp::EstablishSyncLocale() {
  return 0;
}
SyncResult CTandryApp::RelayToPrimaryPC() {
  return 0;
}
SyncResult CTandryApp::UpdateNetSyncInfo() {
  return 0;
}
SyncResult CTandryApp::PerformSync() {
  return 0;
}
void CTandryApp::AddLogEntry(const std::string&, int) const {}
void CTandryApp::TransportLogCallback(const char*, int) {}
int32_t CTandryApp::OnConduitNotice(const char*) {
  return 0;
}
void CTandryApp::ShowProgressWindow() {}
void CTandryApp::CloseProgressWindow() {}
void CTandryApp::SetProgressStatus(const std::string&) {}
void CTandryApp::SetProgressIndicator(uint32_t) {}
void CTandryApp::SetProgressUser(const std::string&) {}
void CTandryApp::ShowProgressUserName() {}
void CTandryApp::BringProgressToFront() {}
bool CTandryApp::IsMainWindowBusy() const {
  return false;
}
uint32_t CTandryApp::GetCurrentUserId() {
  return 0;
}
CUser* CTandryApp::SelectUserById(uint32_t) {
  return nullptr;
}

}  // namespace app
