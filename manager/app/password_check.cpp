// The handheld password prompt and its check.
#include "manager/app/tandry_app.h"
#include "manager/identity/password.h"
#include "manager/identity/password_dialog.h"
#include "manager/session/manager_results.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/ui_codes.h"
#include "synclib/sync_api.h"

namespace app {

// Returns 0 when the session may go on, which includes a handheld with no stored password, for
// which no prompt appears. Each prompt is tried once; a mismatch is not asked again.
SyncResult CTandryApp::CheckPassword(bool& timedOut) {
  timedOut = false;
  const uint8_t* stored = handheldUser_ ? handheldUser_->GetPassword() : nullptr;
  if (stored == nullptr) {
    LogVerbose(Text(IDS_PASSWORD_NOT_PROTECTED));
    return 0;
  }
  LogVerbose(Text(IDS_PASSWORD_PROMPTING));

  CPasswordDlg dialog(mainWindow());
  platform::ui::LoadDismissTime(dialog);
  EnterModal();
  const int answer = dialog.DoModal();
  LeaveModal();

  switch (answer) {
    case platform::ui::IDOK:
      if (MatchPassword(stored, dialog.password().c_str())) {
        LogVerbose(Text(IDS_PASSWORD_VERIFIED));
        return 0;
      }
      LogVerbose(Text(IDS_PASSWORD_INVALID));
      // The prompt's own modal bracket is already closed here, so the box needs a pair of its own.
      EnterModal();
      Box(Text(IDS_PASSWORD_INVALID_BOX), platform::ui::MB_ICONSTOP);
      LeaveModal();
      return SR_MGR_PASSWORD;
    case platform::ui::IDTIMEOUT:
      SyncAddLogEntry(Text(IDS_PASSWORD_PROMPT_TIMED_OUT).c_str());
      // The result code is the same as for a wrong or cancelled password; only this flag tells the
      // caller that nobody answered.
      timedOut = true;
      return SR_MGR_PASSWORD;
    default:
      return SR_MGR_PASSWORD;
  }
}

}  // namespace app
