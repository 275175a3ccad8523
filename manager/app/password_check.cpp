// The handheld password prompt and its check.
#include "manager/app/tandry_app.h"

namespace app {

// Stand-in until the password check lands.
SyncResult CTandryApp::CheckPassword(bool& timedOut) {
  timedOut = false;
  return 0;
}

}  // namespace app
