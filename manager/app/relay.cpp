// The Ferrylink relay: the whole operation forwarded over TCP to the user's
// primary PC, which runs the session as if the handheld had come over the
// network.
#include <cstring>
#include <memory>

#include "manager/app/primary_pc.h"
#include "manager/app/relay_loop.h"
#include "manager/app/tandry_app.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "synclib/sync_api.h"
#include "transport/linkserv.h"

namespace app {

SyncResult CTandryApp::RelayToPrimaryPC() {
  CSessionStatus& status = SessionStatus();
  LogVerbose("---Performing Ferrylink Relay---");
  const std::string hostText = PrimaryHostText(status.m_netSyncInfo);
  SetProgressStatus(Filled(IDS_RELAY_LOOKING_FOR, {hostText}));

  // Deleted on every path out.
  std::unique_ptr<CTransportBase> network(factory_.MakeNetwork());
  if (verbose_) active_->SetLogFunc(&TransportLogCallback, 1);
  if (!network || network->Reset() != 0) {
    SyncAddLogEntry(Text(IDS_HH_RELAY_NO_CONNECTION).c_str());
    return SR_MGR_RELAY_CONNECT;
  }
  HostInfoType host = PrimaryHostRecord(status.m_netSyncInfo);
  const int32_t connected = network->ConnectToHost(active_ == direct_ ? 1 : 0, &host);

  if (cancel_) {
    if (connected == 0) network->Disconnect();
    return SR_MGR_CANCELLED;
  }
  if (connected != 0) {
    SyncTime now{};
    const SyncResult probe = SyncReadSysDateTime(&now);
    if (probe == SR_CONNECTION_LOST) return probe;
    if (AskLocalInstead(promptTimedOut_)) {
      status.m_nLocale = LOCALE_LOCAL;
      status.m_bPromptDone = 1;
      return 0;
    }
    if (promptTimedOut_) {
      SyncAddLogEntry(Text(IDS_HH_PRIMARY_UNREACHABLE).c_str());
      return connected;
    }
    return SR_MGR_CANCELLED;
  }

  // Whoever answered the name query is where the operation goes: say where.
  const std::string peer(host.address, strnlen(host.address, sizeof host.address));
  AddLogEntry(Filled(IDS_RELAY_PEER, {hostText, peer}), 0);
  SetProgressIndicator(platform::ui::kShowMiddlePicture);
  SetProgressIndicator(platform::ui::kStartAnimation);
  SetProgressStatus(Filled(IDS_RELAY_FORWARDING_TO, {hostText}));

  RelaySides sides;
  sides.primary = network.get();
  sides.handheld = active_;
  sides.cancelRequested = [this] { return cancel_; };
  sides.preSend = [](void* block, uint32_t length) { return SyncPreSendCmd(block, length); };
  const RelayOutcome outcome = ForwardBlocks(sides);
  network->Disconnect();

  if (outcome.end == RelayEnd::kPrimaryFinished) {
    // The primary PC sent the end of sync; this PC sends none.
    active_->Disconnect();
    status.m_bSessionOpen = 0;
    return 0;
  }
  // Stopped half-way: the session ends here with the error, so that the
  // handheld gets an end of sync that says so.
  unsigned cause = IDS_RELAY_PRIMARY_BROKE;
  if (outcome.end == RelayEnd::kHandheldFailed) cause = IDS_RELAY_HANDHELD_BROKE;
  if (outcome.end == RelayEnd::kEmptyCommand) cause = IDS_RELAY_EMPTY_COMMAND;
  AddLogEntry(Filled(cause, {int64_t{outcome.error}}), 0);
  const SyncResult result = outcome.cancelForwarded ? SR_MGR_CANCELLED : outcome.error;
  RecordResult(result);
  return result;
}

}  // namespace app
