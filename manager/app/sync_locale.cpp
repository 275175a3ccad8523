// Where an operation runs once its user is identified: on this PC, relayed to
// the user's primary PC, or nowhere; and the three timed prompts that ask.
#include "manager/app/primary_pc.h"
#include "manager/app/tandry_app.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/toolkit/timed_dialog.h"
#include "synclib/sync_api.h"

namespace app {
namespace {

// A prompt that ended without an answer: a timed-out one tells the handheld
// why nothing ran.
void EndWithoutOperation(bool timedOut, const std::string& handheldText, CSessionStatus& status) {
  if (timedOut) {
    SyncAddLogEntry(handheldText.c_str());
    status.m_nEndStatus = END_ERROR;
  } else {
    status.m_nEndStatus = END_CANCELLED;
  }
}

}  // namespace

SyncResult CTandryApp::EstablishSyncLocale() {
  CSessionStatus& status = SessionStatus();
  LogVerbose("---Establishing Sync Locale---");
  status.m_nLocale = LOCALE_NONE;
  const bool relayPossible = !status.m_bCameOverNetwork && status.m_bNetworkEnabled &&
                             status.m_bNetFeature && status.m_bNetSyncDb && status.m_bHostKnown &&
                             !status.m_bHostIsThisPC;
  if (!relayPossible) {
    status.m_nLocale = LOCALE_LOCAL;
    return 0;
  }

  if (!status.m_bRelayFlag) {
    if (status.m_bUserKnown) {
      status.m_nLocale = LOCALE_LOCAL;
      return 0;
    }
    status.m_nLocale = AskRelayOrLocal(promptTimedOut_);
    if (status.m_nLocale == LOCALE_LOCAL || status.m_nLocale == LOCALE_RELAY) return 0;
    EndWithoutOperation(promptTimedOut_, Text(IDS_HH_RELAY_PROMPT_TIMED_OUT), status);
    return SR_MGR_CANCELLED;
  }

  // The handheld asks for the relay. Only an account that may be primary here
  // (it is, or nobody said) is asked whether it is.
  if (!status.m_bUserKnown || status.m_nPrimaryPC == PRIMARY_PC_NO) {
    status.m_nLocale = LOCALE_RELAY;
    return 0;
  }
  switch (AskMakePrimary(promptTimedOut_)) {
    case 1:
      status.m_nPrimaryPC = PRIMARY_PC_YES;
      status.m_nLocale = LOCALE_LOCAL;
      handheldUser_->WritePrimaryPC(currentUser_, PRIMARY_PC_YES);
      return 0;
    case 0:
      status.m_nPrimaryPC = PRIMARY_PC_NO;
      status.m_nLocale = LOCALE_RELAY;
      handheldUser_->WritePrimaryPC(currentUser_, PRIMARY_PC_NO);
      return 0;
    default:
      status.m_nLocale = LOCALE_NONE;
      EndWithoutOperation(promptTimedOut_, Text(IDS_HH_PRIMARY_STATUS_UNKNOWN), status);
      return SR_MGR_CANCELLED;
  }
}

int32_t CTandryApp::AskRelayOrLocal(bool& timedOut) {
  CSessionStatus& status = SessionStatus();
  timedOut = false;
  CRelayPromptDlg prompt(PrimaryDisplayName(status.m_netSyncInfo), mainWindow());
  platform::ui::LoadDismissTime(prompt);
  const int answer = prompt.DoModal();
  if (answer == IDC_RELAY_TO_PRIMARY || answer == IDC_LOCAL_OPERATION) {
    status.m_bPromptDone = 1;
    return answer == IDC_RELAY_TO_PRIMARY ? LOCALE_RELAY : LOCALE_LOCAL;
  }
  if (answer == platform::ui::IDTIMEOUT) timedOut = true;
  return LOCALE_NONE;
}

int32_t CTandryApp::AskMakePrimary(bool& timedOut) {
  timedOut = false;
  CPromptDlg prompt(IDD_MAKE_PRIMARY_PC, mainWindow());
  platform::ui::LoadDismissTime(prompt);
  const int answer = prompt.DoModal();
  if (answer == platform::ui::IDOK) return 1;
  if (answer == platform::ui::IDCANCEL) return 0;
  if (answer == platform::ui::IDTIMEOUT) timedOut = true;
  return 2;
}

bool CTandryApp::AskLocalInstead(bool& timedOut) {
  timedOut = false;
  CNoPrimaryPCDlg prompt(PrimaryDisplayName(SessionStatus().m_netSyncInfo), mainWindow());
  platform::ui::LoadDismissTime(prompt);
  const int answer = prompt.DoModal();
  if (answer == platform::ui::IDTIMEOUT) timedOut = true;
  return answer == platform::ui::IDOK;
}

}  // namespace app
