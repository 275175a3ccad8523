// Suspend and resume. A session holds the active transport to its end, so
// what a power broadcast asks of the transports waits for that end.
#include "manager/app/tandry_app.h"

namespace app {

bool CTandryApp::OnPowerBroadcast(uint32_t event) {
  switch (event) {
    case PBT_APMQUERYSUSPEND:
      if (SessionRuns() || busy_)
        afterSession_ = PowerWork::kClose;
      else
        CloseTransports();
      break;
    case PBT_APMRESUMESUSPEND:
      if (SessionRuns() || busy_)
        afterSession_ = PowerWork::kReopen;
      else
        LoadConnectionSettings(true);
      break;
    default:
      break;
  }
  return true;
}

void CTandryApp::FinishDeferredPowerWork() {
  const PowerWork work = afterSession_;
  afterSession_ = PowerWork::kNone;
  if (work == PowerWork::kClose) CloseTransports();
  if (work == PowerWork::kReopen) LoadConnectionSettings(true);
}

}  // namespace app
