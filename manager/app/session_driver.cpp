// The session driver: one whole Tandry operation, from SyncInit to SyncDeInit.
#include "manager/app/tandry_app.h"

#include "platform/ui/toolkit/progress_dialog.h"
#include "suite/tdlog/tdlog.h"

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
void CTandryApp::AddLogEntry(const std::string& text, int flag) const {
  LogWriteLine(text.c_str(), kLogPlain, flag);
}
void CTandryApp::TransportLogCallback(const char*, int) {}
int32_t CTandryApp::OnConduitNotice(const char*) {
  return 0;
}
void CTandryApp::ShowProgressWindow() {
  if (progress_) return;
  // Its Cancel reaches the main window as command 101.
  progress_ = std::make_unique<platform::ui::CProgressDlg>(mainWindow(), 0);
}

void CTandryApp::CloseProgressWindow() {
  progress_.reset();
}

void CTandryApp::SetProgressStatus(const std::string& text) {
  if (progress_) progress_->SetStatusText(text.c_str());
}

void CTandryApp::SetProgressIndicator(uint32_t state) {
  if (progress_) progress_->SetProgressState(state);
}

void CTandryApp::SetProgressUser(const std::string& text) {
  if (progress_) progress_->SetUserText(text.c_str());
}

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
  platform::ui::Placement placement = progress_->placement();
  placement.foreground = true;
  progress_->SetPlacement(placement);
}

bool CTandryApp::IsMainWindowBusy() const {
  return !window_ || window_->hwnd() == 0 || handlingCommand_;
}
uint32_t CTandryApp::GetCurrentUserId() {
  return 0;
}
CUser* CTandryApp::SelectUserById(uint32_t) {
  return nullptr;
}

}  // namespace app
