// After a local operation on a network-capable PC: this PC's name and
// addresses written into the handheld's network-sync information, so that
// the handheld knows its primary PC.
#include <algorithm>
#include <cstring>

#include "manager/app/primary_pc.h"
#include "manager/app/tandry_app.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "synclib/sync_api.h"
#include "transport/linkserv.h"

namespace app {
namespace {

constexpr uint32_t kNetSyncType = 0x7464616C;     // 'tdal'
constexpr uint32_t kNetSyncCreator = 0x74646370;  // 'tdcp'

// Copies the shortest of the source text, most and the room less one, then terminates. With most
// at 100 and a large enough target, a 40-character address copies 40 bytes and puts the terminator
// at index 40; a source without a terminator is read no further than its array.
template <size_t From, size_t To>
void CopyText(char (&to)[To], const char (&from)[From], size_t most) {
  const size_t length = std::min({strnlen(from, From), most, To - 1});
  std::memcpy(to, from, length);
  to[length] = '\0';
}

}  // namespace

// Passes a row of conditions, each of which ends with 0 when the update does not apply, so the
// caller sees no error. Only the final write can return something else.
SyncResult CTandryApp::UpdateNetSyncInfo() {
  CSessionStatus& status = SessionStatus();
  NetSyncBlock& info = status.m_netSyncInfo;
  LogVerbose("Preparing to update network Tandry information on the handheld.");
  if (!status.m_bNetworkEnabled) {
    LogVerbose("The network Tandry setting is disabled. No data has been updated.");
    return 0;
  }
  if (status.m_bProfile) {
    LogVerbose("The user is already profiled. No data has been updated.");
    return 0;
  }
  // The bound is the whole field, so only the exact text "!!" counts as an override; a name that
  // merely begins with it does not.
  if (strncmp(info.hostName, "!!", sizeof info.hostName) == 0) {
    LogVerbose("The handheld has host override. No data has been updated.");
    return 0;
  }
  if (!status.m_bNetFeature) {
    LogVerbose("The handheld is NOT net-enabled. No data has been updated.");
    return 0;
  }
  // The database is looked up only while the status does not yet record it, and the finding is
  // kept there.
  if (!status.m_bNetSyncDb) {
    SyncResult error = 0;
    status.m_bNetSyncDb =
        FindNetSyncDatabase("NetSync", kNetSyncType, kNetSyncCreator, error) ? 1 : 0;
    if (!status.m_bNetSyncDb) {
      LogVerbose(
          "The handheld does not have Network Tandry functionality.  No information was updated.");
      return 0;
    }
  }
  LogVerbose("The handheld is net-enabled and has Network Tandry capability.");
  // A handheld without host information adopts this PC: the status is set to primary here, which
  // lets it through the next test. The status changes even when there is no handheldUser_ to write
  // to.
  if (!status.m_bHostKnown) {
    LogVerbose("The handheld does NOT have Host Info. Enabling Ferrylink and Primary PC.");
    info.ferrylink = 1;
    status.m_bRelayFlag = 1;
    if (handheldUser_) handheldUser_->WritePrimaryPC(currentUser_, PRIMARY_PC_YES);
    status.m_nPrimaryPC = PRIMARY_PC_YES;
  }
  if (status.m_nPrimaryPC != PRIMARY_PC_YES) {
    LogVerbose("The PC is not the user's Primary PC. No data has been updated.");
    return 0;
  }

  LogVerbose("Getting PC's host info.");
  // The record starts from the handheld's block, and TransGetHostInfo then works on it; info
  // itself stays untouched until that call has succeeded.
  HostInfoType host = PrimaryHostRecord(info);
  if (TransGetHostInfo(&host) != 0) {
    LogVerbose("Error getting PC's host info.");
    const std::string text = Text(IDS_HH_NO_HOST_INFO);
    SyncAddLogEntry(text.c_str());
    AddLogEntry(text, 0);
    // Failing to get the host information counts as a session problem and is logged, yet the
    // return stays 0.
    AddSessionProblems(1);
    return 0;
  }
  LogVerbose("Writing network Tandry information to the handheld.");
  CopyText(info.hostName, host.hostName, 255);
  CopyText(info.hostAddress, host.address, 100);
  CopyText(info.subnetMask, host.subnetMask, 100);
  // Names the fields to be written. Ferrylink is among them even when the host was known, in which
  // case the value already in info goes back.
  info.modifyFlags = kNetSyncWriteFerrylink | kNetSyncWriteHostName | kNetSyncWriteAddress |
                     kNetSyncWriteSubnetMask;
  return SyncWriteNetSyncInfo(&info);
}

}  // namespace app
