// The session log: open, record results, copy to the handheld, save, and the
// dialogs after a session with problems; the cancel command.
#include "manager/app/tandry_app.h"
#include "manager/users/account_folder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/users_dialog.h"
#include "manager/session/error_text.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "platform/text/format.h"
#include "platform/ui/toolkit/problem_dialog.h"
#include "platform/ui/toolkit/toolkit_resources.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"

namespace app {
namespace {

// What the handheld's log takes, and what one log entry command carries.
constexpr int32_t kLogCopyBuffer = 2048;
constexpr size_t kLogPiece = 256;

// The viewer shows at most kMaxLogViewChars; a file beyond this is not read.
constexpr size_t kMaxLogFileRead = 1 << 20;

class ModalScope {
 public:
  explicit ModalScope(CTandryApp& app) : app_(app) { app_.EnterModal(); }
  ~ModalScope() { app_.LeaveModal(); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  CTandryApp& app_;
};

int RunProblemDialog(int templateId, platform::Hwnd parent) {
  platform::ui::CProblemDlg dialog(templateId, parent);
  platform::ui::LoadDismissTime(dialog);
  return dialog.DoModal();
}

}  // namespace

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
  const bool fatal = IsFatal(result);
  if (fatal) SessionStatus().m_bFatalSeen = 1;
  if (result == 0) return false;
  LogError(result);
  if (fatal && !cancel_ && result != SR_MGR_CANCELLED && !promptTimedOut_ &&
      result == SR_HH_CANCELLED) {
    SetProgressStatus(Text(IDS_HH_CANCELED_STATUS));
    SetProgressIndicator(3);
  }
  return fatal;
}

void CTandryApp::LogError(SyncResult code) {
  const std::string line =
      FormatErrorLine(Text(ErrorLineTextId(ErrorClassOf(code))), code, GetErrorText(code));
  AddLogEntry(line, 0);
}

std::string CTandryApp::GetErrorText(SyncResult code) const {
  return Text(ErrorTextId(code));
}

std::string CTandryApp::SaveSessionLog() {
  const std::string fileName = Text(IDS_LOG_FILE_NAME);
  const std::string base = userMgr_ ? userMgr_->GetBaseDirectory() : std::string();
  std::string path;
  if (currentUser_ != nullptr) {
    if ((debugLevel_ & 0x03) != 0) {
      path = platform::JoinPath(base, fileName);
    } else if (auto folder = users::AccountFolderPath(base, currentUser_->GetDirectory())) {
      // A folder name that would lead out of the base is not written to.
      path = platform::JoinPath(*folder, fileName);
    }
  } else if (userNameOnly_) {
    path = platform::JoinPath(base, fileName);
  }
  // A folder that is gone (LogWriteFile makes none) must not cost the log.
  if (!path.empty() && LogWriteFile(path.c_str()) == 0) return path;
  LogWriteDefaultFile();
  return LogGetDefaultFileName();
}

SyncResult CTandryApp::CopyLogToHandheld() {
  if (!SessionStatus().m_bSessionOpen) return 0;
  char buffer[kLogCopyBuffer] = {};
  if (LogCopyText(buffer, kLogCopyBuffer) != 0) return SR_MGR_LOG_FILE;
  const std::string_view text(buffer, strnlen(buffer, kLogCopyBuffer - 1));
  SyncResult result = 0;
  for (size_t at = 0; at < text.size(); at += kLogPiece) {
    const std::string piece(text.substr(at, kLogPiece));
    result = SyncAddLogEntry(piece.c_str());
    if (result == 0) continue;
    if (result == SR_NO_SPACE) SessionStatus().m_bHHLogFull = 1;
    break;
  }
  return result;
}

void CTandryApp::ShowSessionProblems(const std::string& logPath, SyncResult result) {
  if (SessionStatus().m_bFatalSeen && !cancel_ && result != SR_MGR_CANCELLED && !promptTimedOut_) {
    ShowFatalErrorDialog(logPath);
    return;
  }
  if (sessionProblems_ == 0) return;
  CloseProgressWindow();
  ModalScope modal(*this);
  if (RunProblemDialog(platform::ui::IDD_PROBLEM, mainWindow()) == platform::ui::IDC_VIEW_LOG) {
    CLogDlg log(userMgr_.get(), currentUser_, mainWindow());
    log.DoModal();
  }
}

void CTandryApp::ShowFatalErrorDialog(const std::string& logPath) {
  sessionProblems_ = 0;
  if (!local_ || logPath.empty()) return;
  CloseProgressWindow();
  ModalScope modal(*this);
  if (RunProblemDialog(platform::ui::IDD_INTERRUPTED, mainWindow()) != platform::ui::IDC_VIEW_LOG) {
    return;
  }
  std::string text;
  if (!platform::ReadFile(logPath, kMaxLogFileRead, text)) {
    Box(platform::FormatPositional(Text(IDS_LOG_NOT_FOUND), {logPath}),
        platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    return;
  }
  CLogViewDlg viewer(mainWindow());
  viewer.logText = std::move(text);
  viewer.DoModal();
}

void CTandryApp::OnCancelSync() {
  cancel_ = true;
  // Texts are read from the language library by number each time: nothing
  // a conduit did can have left another library in its place.
  SetProgressStatus(Text(IDS_CANCELING));
  if (usersDialog_ != nullptr) usersDialog_->CancelFromOutside();
  if (verbose_ || (logOpen_ && (debugLevel_ & 0x03) != 0)) {
    AddLogEntry(Text(IDS_CANCELLED_BY_PC), 0);
  }
}

}  // namespace app
